// The display timing decisions of the direct compositors, as plain functions: which display
// is the master (the one whose vertical blanks come later, so that the other is drawn first)
// and how many vertical blanks a frame missed.
#pragma once

#include <cstdint>

#include "platform/display_driver.h"

namespace qarnix {

// Counts, over the sampling window, which display's last vertical blank was the later one.
struct MasterVotes {
    int32_t left = 0;
    int32_t right = 0;

    void Sample(const platform::VBlankStatistics& leftDisplay, const platform::VBlankStatistics& rightDisplay);
    // The left display when it won more samples; the right one otherwise (ties included).
    uint32_t Master() const;
};

// Frame period in milliseconds of a refresh rate (0 for none).
double FramePeriodMs(float refreshRateHz);

// Vertical blanks missed between two master vertical blanks deltaMs apart: floor(Δ / P) when
// that exceeds 1, else 0 (2.4 P → 2, 1.9 P → 0).
uint32_t MissedVSyncs(double deltaMs, double periodMs);

}  // namespace qarnix
