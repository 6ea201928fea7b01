// The main settings store: the VRSettings singleton as its implementation class.
#pragma once

#include "settings/vr_settings_impl.h"

namespace qarnix::sdk {

// The VRSettings singleton, created on first use.
VRSettingsImpl& MainSettings();

}  // namespace qarnix::sdk
