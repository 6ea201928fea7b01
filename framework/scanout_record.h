// The scan-out record of the simulated headset displays: what every display showed at every
// vertical blank, when each periodic frame notification fired, and, for displays drawn in
// their front buffer, what every band of rows showed when the scan-out passed it. Tests,
// tools, benchmarks and the demo read it to see what reached the headset without looking at
// the screen (SimulatedDisplayDriver::ScanoutRecord).
//
// Timing: the scan-out of the image shown after a vertical blank at time t runs from row 0
// at t to the last row at t + P (P the refresh period), so row r is scanned at
// t + r · P / height and the middle of the image at t + P / 2.
//
// Pose stamps: the time stamp (ms, of the head pose's clock) of the head pose the shown
// image was corrected to: the late-latched constants its draws read, or, for a frame drawn
// without late latching, the pose it was rendered with. 0 when nothing told the driver.
#pragma once

#include <cstdint>

namespace qarnix::framework {

enum class ScanoutEventKind : uint32_t {
    VBlank = 0,             // a vertical blank; the entry tells what was scanned out after it
    FrameNotification = 1,  // a periodic frame notification fired
    ScanBand = 2,           // the scan-out reached a band of rows (front-buffer displays only)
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
    // VBlank: the pose stamp of the frame scanned out. ScanBand: the oldest pose stamp among
    // the band's rows as they were scanned.
    uint64_t latchedPoseStamp = 0;
    // ScanBand entries only: rows [firstRow, endRow), scanned from timeTicks on, and whether
    // every one of them was drawn since the scan-out last passed it (false: the band showed
    // older content, or nothing).
    uint32_t firstRow = 0;
    uint32_t endRow = 0;
    bool bandDrawn = false;
};

}  // namespace qarnix::framework
