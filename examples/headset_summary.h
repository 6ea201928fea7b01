// What the demo reports about a run on the simulated headset, from the displays' scan-out
// records and what the application saw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/scanout_record.h"

namespace demo {

// Vertical blanks of one display from its first to its last newly presented frame, and how
// many of them showed no new frame (the compositor missed them).
struct VBlankCount {
    int total = 0;
    int missed = 0;
};
VBlankCount CountVBlanks(const std::vector<qarnix::framework::ScanoutEntry>& record);

// How the head poses' time stamps (the sensor's clock, milliseconds) map onto the platform
// clock, and how far ahead the compositor's late latch predicted the poses it latched.
struct PoseClock {
    uint64_t originHostUs = 0;    // the platform clock when the sensor stamped originSensorUs
    uint32_t originSensorUs = 0;
    uint64_t latchHorizonMs = 0;  // latched stamps are moved on this far
};

// The median time from the sensor sample behind the pose each shown frame was corrected with
// to the middle of its scan-out, in frame periods; none when nothing was latched.
std::optional<double> MedianMotionToPhotonPeriods(const std::vector<qarnix::framework::ScanoutEntry>& record,
                                                  double refreshHz, const PoseClock& clock);

struct HeadsetRunSummary {
    double seconds = 0.0;
    double refreshHz = 0.0;
    int framesPresented = 0;
    int missedClientFrames = 0;
    VBlankCount vblanks;  // both displays together
    std::optional<double> motionToPhotonPeriods;
    bool overlayPlaced = false;        // the application's information panel
    bool hardwareModelLoaded = false;  // the controller's model, following its rigid body
};

std::string SummaryText(const HeadsetRunSummary& summary);

}  // namespace demo
