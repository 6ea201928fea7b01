// The demo's optical step: the headset tracked by a simulated PhaseSpace server.
#pragma once

namespace demo {

// Runs the OWL server simulator (qarnix_owl_sim, next to the demo) on a free loopback
// port, writes a trackers file for the headset, calls InitHmdTracking with
// "HmdTrackingType" "PhaseSpace", prints the headset's position for a second and
// removes the source again. Needs a started runtime; false when tracking did not work.
bool RunOpticalTrackingStep();

}  // namespace demo
