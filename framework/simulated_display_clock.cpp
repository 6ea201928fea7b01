// The vertical-blank clocks of the simulated displays: one thread serves every display, waking
// for each frame notification and vertical blank in time order.
#include <algorithm>
#include <chrono>
#include <limits>

#include "framework/simulated_display_state.h"
#include "platform/clock.h"
#include "platform/thread_priority.h"

namespace qarnix::framework {
namespace {
constexpr int64_t kNoEvent = std::numeric_limits<int64_t>::max();

int64_t NotificationTime(const SimulatedDisplay& display) {
    return display.nextVBlankNs - display.notificationLeadNs;
}
}  // namespace

void SimulatedDisplayDriver::State::Record(SimulatedDisplay& display, const ScanoutEntry& entry) {
    display.record.push_back(entry);
    if (display.record.size() > kRecordLimit) display.record.pop_front();
    allEvents.push_back(entry);
    // Trim in large steps so that appending stays cheap.
    if (allEvents.size() > 2 * kRecordLimit) allEvents.erase(allEvents.begin(), allEvents.begin() + kRecordLimit);
}

// Vertical blanks fall on a grid common to all displays: epoch + phase + k · period.
void SimulatedDisplayDriver::State::StartTickingLocked(SimulatedDisplay& display, int64_t nowNs) {
    const int64_t origin = epochNs + display.spec.phaseOffsetNs;
    const int64_t elapsed = std::max<int64_t>(0, nowNs - origin);
    display.nextVBlankNs = origin + (elapsed / display.periodNs + 1) * display.periodNs;
    display.notificationDue = NotificationTime(display) > nowNs;
    wake.notify_all();
}

void SimulatedDisplayDriver::State::NotifyLocked(SimulatedDisplay& display, int64_t timeNs) {
    display.notificationDue = false;
    ScanoutEntry entry;
    entry.kind = ScanoutEventKind::FrameNotification;
    entry.displayId = display.spec.id;
    entry.vblankCounter = display.counter;
    entry.timeTicks = timeNs;
    Record(display, entry);
    display.notificationEvent.Signal();
}

void SimulatedDisplayDriver::State::VBlankLocked(SimulatedDisplay& display, int64_t timeNs) {
    ++display.counter;
    display.lastVBlankNs = timeNs;
    ScanoutEntry entry;
    entry.kind = ScanoutEventKind::VBlank;
    entry.displayId = display.spec.id;
    entry.vblankCounter = display.counter;
    entry.timeTicks = timeNs;
    // A flip queue: the oldest present whose draws have finished goes on screen.
    if (!display.pending.empty() && display.fence &&
        display.fence->CompletedValue() >= display.pending.front().sequence) {
        display.front = display.pending.front();
        display.pending.pop_front();
        display.lastFlipNs = timeNs;
        entry.flipped = true;
    }
    entry.bufferIndex = display.front.buffer;
    entry.presentSequence = display.front.sequence;
    entry.latchedPoseStamp = display.front.latchedPoseStamp;
    Record(display, entry);
    display.vblankEvent.Signal();
    if (entry.flipped) display.presentEvent.Signal();
    if (display.scanBands) {
        // The scan-out starts again at the top: its first band is reached now.
        display.nextBand = 0;
        display.nextBandNs = timeNs;
    }
}

void SimulatedDisplayDriver::State::RunClock() {
    platform::SetCurrentThreadTimeCritical();
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
        // The earliest event of any display; all due events are handled one by one in time
        // order, so the record is ordered even after a late wake-up.
        SimulatedDisplay* earliest = nullptr;
        int64_t next = kNoEvent;
        bool notification = false;
        bool band = false;
        for (auto& [id, display] : displays) {
            SimulatedDisplay& d = *display;
            if (!d.acquired || d.stopped || d.nextVBlankNs == 0) continue;
            if (d.notificationCreated && d.notificationDue && NotificationTime(d) < next) {
                earliest = &d;
                next = NotificationTime(d);
                notification = true;
                band = false;
            }
            if (d.nextVBlankNs < next) {
                earliest = &d;
                next = d.nextVBlankNs;
                notification = false;
                band = false;
            }
            // A band reached at the time of a vertical blank comes after it.
            if (d.scanBands && d.nextBandNs != 0 && d.nextBandNs < next) {
                earliest = &d;
                next = d.nextBandNs;
                notification = false;
                band = true;
            }
        }
        const int64_t now = platform::CounterNow();
        if (!earliest) {
            wake.wait(lock);
        } else if (next > now) {
            wake.wait_for(lock, std::chrono::nanoseconds(next - now));
        } else if (notification) {
            NotifyLocked(*earliest, next);
        } else if (band) {
            ScanBandLocked(*earliest, next);
        } else {
            VBlankLocked(*earliest, next);
            earliest->nextVBlankNs += earliest->periodNs;
            earliest->notificationDue = true;
        }
    }
}

}  // namespace qarnix::framework
