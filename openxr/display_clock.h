// The headset displays' vertical-blank clock as the frame loop needs it: the period and the
// next vertical blanks, read from the display driver the compositor presents to. Without a
// driver display (extended mode), a free-running clock at the panels' refresh rate.
#pragma once
#include <cstdint>

#include <openxr/openxr.h>

namespace qarnix::openxr {

class DisplayClock {
public:
    // Finds the first display the process holds; `refreshHz` is the fallback rate.
    void Attach(double refreshHz);
    XrDuration Period() const { return periodNs_; }
    // The first vertical blank strictly after `time`.
    XrTime NextVBlankAfter(XrTime time) const;
    // Identifiers of the displays the process holds (for the scan-out read-back).
    const uint32_t* DisplayIds(uint32_t* count) const;

private:
    bool LastVBlank(XrTime* time) const;

    XrDuration periodNs_ = 16'666'667;
    uint64_t displayHandle_ = 0;
    bool hasDisplay_ = false;
    uint32_t ids_[3] = {};
    uint32_t idCount_ = 0;
};

}  // namespace qarnix::openxr
