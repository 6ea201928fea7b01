// The two private settings stores that live as long as the library: the HMD
// settings store and the lens map store (both filled by VR_Init).
#pragma once

#include "settings/vr_settings_impl.h"

namespace qarnix {

// The HMD settings file of the connected headset: "Name", "Tracking/HmdImu", IMU calibration.
VRSettingsImpl& HmdSettingsStore();

// Headset model (firmware) name to lens family.
VRSettingsImpl& LensMapStore();

}  // namespace qarnix
