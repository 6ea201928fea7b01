// The scan-out record of the simulated headset displays: what every display showed at every
// vertical blank, and when each periodic frame notification fired. Tests, tools and
// benchmarks read it to see what reached the headset without looking at the screen.
#pragma once

#include <cstdint>

namespace qarnix::framework {

enum class ScanoutEventKind : uint32_t {
    VBlank = 0,             // a vertical blank; the entry tells what was scanned out after it
    FrameNotification = 1,  // a periodic frame notification fired
};

struct ScanoutEntry {
    ScanoutEventKind kind = ScanoutEventKind::VBlank;
    uint32_t displayId = 0;        // the display identifier
    uint32_t vblankCounter = 0;    // the display's statistics counter at this event
    int64_t timeTicks = 0;         // platform counter ticks of the event
    // VBlank entries only:
    int32_t bufferIndex = -1;      // surface scanned out (creation order on the display), -1 none yet
    uint64_t presentSequence = 0;  // the present that put it on screen (1, 2, ... per display), 0 none
    bool flipped = false;          // this vertical blank flipped to a newly presented buffer
    // Time stamp of the late-latched data (the head pose) the scanned-out frame's draws read;
    // 0 when the frame latched nothing.
    uint64_t latchedPoseStamp = 0;
};

}  // namespace qarnix::framework
