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

// The median time from the head pose a shown frame was corrected with to the vertical blank
// that put it on screen, in frame periods; none when the record carries no pose times.
std::optional<double> MedianMotionToPhotonPeriods(const std::vector<qarnix::framework::ScanoutEntry>& record,
                                                  double refreshHz);

struct HeadsetRunSummary {
    double seconds = 0.0;
    double refreshHz = 0.0;
    int framesPresented = 0;
    int missedClientFrames = 0;
    VBlankCount vblanks;  // both displays together
    std::optional<double> motionToPhotonPeriods;
};

std::string SummaryText(const HeadsetRunSummary& summary);

}  // namespace demo
