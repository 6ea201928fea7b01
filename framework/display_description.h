// The description of the simulated headset's displays that QarnixSystem publishes in the IPC
// directory, so that the simulated display driver in every application process enumerates
// the displays of the same configuration ("plugging in" the headset).
//
// File "QarnixDisplays.json" in the IPC directory:
//   {"Displays": [{"Id": 1, "Width": 1440, "Height": 2560, "RefreshHz": 60.0,
//                  "PhaseOffsetUs": 0}, ...]}
#pragma once

#include <string>
#include <vector>

#include "framework/simulated_display_driver.h"

namespace qarnix::framework {

inline constexpr const char* kDisplayDescriptionFile = "QarnixDisplays.json";

// <IPC directory>/QarnixDisplays.json
std::string DisplayDescriptionPath();

// Writes the file atomically (a reader never sees half of it).
bool WriteDisplayDescription(const std::string& path, const std::vector<SimulatedDisplaySpec>& displays,
                             std::string* error);
// No displays when the file is missing or unreadable (no headset plugged in); malformed
// entries are skipped.
std::vector<SimulatedDisplaySpec> ReadDisplayDescription(const std::string& path);

}  // namespace qarnix::framework
