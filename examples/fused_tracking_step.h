// The demo's fusion step: the headset tracked by a drifting simulated YEI sensor and a
// simulated PhaseSpace server together.
#pragma once

namespace demo {

// Starts the YEI simulator with a yaw gyro bias on a pseudo-terminal and the OWL server
// simulator on a free loopback port, both showing the same still head, calls
// InitHmdTracking with "HmdTrackingType" "Fusion" and a trackers file, prints the fused yaw
// next to the true one and the gyroscope's drift for a few seconds, then a verdict, and
// removes the sources again. Needs a started runtime; false when tracking did not work.
bool RunFusedTrackingStep();

}  // namespace demo
