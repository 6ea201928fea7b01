// The HMD settings file of the simulated headset, written into the devices
// directory for the library to find when none is there yet.
#pragma once

#include "tools/qarnix_system/system_config.h"

namespace qarnix::system {

// Writes the file named by "HmdSettings" unless it exists; never overwrites.
void ProvideHmdSettingsFile(const SystemConfig& config);

}  // namespace qarnix::system
