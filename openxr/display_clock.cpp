// DisplayClock: vertical blanks from the display driver's statistics.
#include "openxr/display_clock.h"

#include <cmath>
#include <vector>

#include "framework/display_driver_instance.h"
#include "platform/display_driver.h"

namespace qarnix::openxr {

namespace {
constexpr double kNsPerSecond = 1e9;
}  // namespace

void DisplayClock::Attach(double refreshHz) {
    // Non-positive fallback rates fall back to 60 Hz: 1e9 / 60 rounds to 16666667 ns.
    periodNs_ = static_cast<XrDuration>(std::llround(kNsPerSecond / (refreshHz > 0.0 ? refreshHz : 60.0)));
    hasDisplay_ = false;
    // Reset so that calling Attach again rescans from nothing.
    idCount_ = 0;
    platform::DisplayDriver& driver = framework::ProcessDisplayDriver();
    std::vector<uint32_t> ids;
    // If enumeration fails, the clock stays free-running on the fallback period.
    if (driver.EnumerateDisplays(&ids) != platform::kDisplayOk) return;
    for (uint32_t id : ids) {
        platform::DisplayHandle handle = 0;
        platform::VBlankStatistics statistics;
        if (driver.GetDisplayHandle(id, &handle) != platform::kDisplayOk ||
            driver.GetVBlankStatistics(handle, &statistics) != platform::kDisplayOk)
            continue;  // not held by this process
        // Records at most as many ids as ids_ holds (three); further displays that answer are not
        // recorded. Only the first answering display supplies the handle and the refresh rate.
        if (idCount_ < std::size(ids_)) ids_[idCount_++] = id;
        if (hasDisplay_) continue;
        hasDisplay_ = true;
        displayHandle_ = handle;
        // The driver's rate replaces the fallback only when it is positive.
        if (statistics.refreshRateHz > 0.0f)
            periodNs_ = static_cast<XrDuration>(std::llround(kNsPerSecond / statistics.refreshRateHz));
    }
}

bool DisplayClock::LastVBlank(XrTime* time) const {
    if (!hasDisplay_) return false;
    platform::VBlankStatistics statistics;
    // A zero tick count is treated as no reading, which sends NextVBlankAfter to the free-running
    // anchor of 0.
    if (framework::ProcessDisplayDriver().GetVBlankStatistics(displayHandle_, &statistics) != platform::kDisplayOk ||
        statistics.lastVBlankTicks == 0)
        return false;
    *time = static_cast<XrTime>(statistics.lastVBlankTicks);
    return true;
}

XrTime DisplayClock::NextVBlankAfter(XrTime time) const {
    XrTime anchor = 0;
    if (!LastVBlank(&anchor)) anchor = 0;  // free-running: vertical blanks on whole periods
    if (time < anchor) return anchor;
    // Example: anchor 100, period 10, time 125 gives 25 / 10 + 1 = 3 periods, so 130; time 130
    // gives 4, so 140, strictly after. Times before the anchor return the anchor itself.
    const XrTime periods = (time - anchor) / periodNs_ + 1;
    return anchor + periods * periodNs_;
}

// Returns the internal array, which is valid as long as this clock lives, and writes how many
// leading entries are filled.
const uint32_t* DisplayClock::DisplayIds(uint32_t* count) const {
    *count = idCount_;
    return ids_;
}

}  // namespace qarnix::openxr
