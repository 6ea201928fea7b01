// The demo's last step: the sample application on the simulated headset, with pictures.
#pragma once

#include <string>

namespace demo {

// Runs the sample application for a few seconds on a headset of the demo's own (direct mode,
// late latching, the YEI and OWL simulators turning the head) and writes into `outputDir`
// the displays' pictures, the screen capture, the frame-timing profile with its plot and a
// summary. False when the application or the background process could not run.
bool RunHeadsetStep(const std::string& outputDir);

}  // namespace demo
