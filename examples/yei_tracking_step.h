// The demo's tracking step: the headset tracked from a simulated YEI sensor.
#pragma once

namespace demo {

// Starts the YEI simulator turning at a constant yaw rate, points "Tracking/Yei/PortName" at
// its terminal, calls InitHmdTracking, prints the headset orientation for a few seconds and
// removes the source again. Needs a started runtime; false when tracking did not work.
bool RunYeiTrackingStep();

}  // namespace demo
