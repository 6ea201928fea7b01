// Master display votes and missed vertical blanks.
#include "rendering/compositor/display_timing.h"

#include <cmath>

#include "rendering/display_configuration.h"

namespace qarnix {

void MasterVotes::Sample(const platform::VBlankStatistics& leftDisplay, const platform::VBlankStatistics& rightDisplay) {
    // A later last vertical blank votes left; equal ticks vote right, so ties go to the right
    // display.
    if (leftDisplay.lastVBlankTicks > rightDisplay.lastVBlankTicks) ++left;
    else ++right;
}

uint32_t MasterVotes::Master() const { return left > right ? kDisplayIndexLeft : kDisplayIndexRight; }

double FramePeriodMs(float refreshRateHz) { return refreshRateHz > 0.0f ? 1000.0 / refreshRateHz : 0.0; }

uint32_t MissedVSyncs(double deltaMs, double periodMs) {
    // A zero or negative period counts no misses. So does a delta that is not positive, including
    // NaN, since the comparison then fails.
    if (periodMs <= 0.0 || !(deltaMs > 0.0)) return 0;
    const double periods = std::floor(deltaMs / periodMs);
    // Exactly one period between blanks is on time: 1.0 P floors to 1, which is not above 1, so 0.
    // 3.0 P gives 3.
    return periods > 1.0 ? static_cast<uint32_t>(periods) : 0;
}

}  // namespace qarnix
