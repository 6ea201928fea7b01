// The demo's Lighthouse step: the headset tracked by a Lighthouse tracker of the
// library's built-in simulated runtime, and a controller's trigger read as input.
#pragma once

namespace demo {

// Writes a serial file for the simulated runtime's tracker as the HMD settings file,
// calls InitHmdTracking with "HmdTrackingType" "Lighthouse", registers the simulated
// controller as an input device, prints the headset's pose and the trigger for two
// seconds, then removes the source and restores the settings. Needs a started runtime;
// false when tracking did not work.
bool RunLighthouseTrackingStep();

}  // namespace demo
