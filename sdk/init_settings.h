// The settings steps of start-up, kept apart from the pipe and lifecycle logic of the entry points.
#pragma once

#include <string>

#include "qarnix/types.h"

namespace qarnix::sdk {

// Built-in default document into the defaults layer of the main store; false when it failed.
bool ApplyDefaultSettings();

// VR_Init after connecting: user layer from the shared settings segment, the HMD
// settings file and the lens map. A non-zero result ends VR_Init with it.
EVRInitError ApplySystemSettings();

// VR_InitBackground: "settings.json" of the system directory into the user layer.
EVRInitError ApplyOverrideSettings();

// The string setting "HmdSettings" of the main store: the HMD settings file name.
std::string HmdSettingsFileName();

// Text of the last JSON parse error, for the syntax-error text of GetInitErrorString.
std::string LastSettingsParseError();

}  // namespace qarnix::sdk
