// Front-buffer rendering on the simulated displays: bands of rows drawn into the surface on
// screen, and the scan-out passing over them band by band during the refresh period.
#include <algorithm>

#include "framework/gl_renderer_impl.h"
#include "framework/renderer.h"
#include "framework/simulated_display_state.h"

namespace qarnix::framework {

using platform::DisplayStatus;
using platform::kDisplayInvalidArgument;
using platform::kDisplayNotFound;
using platform::kDisplayOk;

// Height in rows: the mode's height once SetMode has run, otherwise the description's height.
uint32_t SimulatedDisplayDriver::State::HeightLocked(const SimulatedDisplay& display) const {
    return display.modeSet ? display.mode.height : display.spec.height;
}

// Works in two steps: it finds the renderer under the driver mutex, then releases that mutex
// before taking the renderer mutex. This keeps the lock order renderer first, then driver.
DisplayStatus SimulatedDisplayDriver::MarkFrontBufferRows(platform::DisplayHandle handle,
                                                          platform::DisplayDevice* device, uint32_t firstRow,
                                                          uint32_t endRow, uint64_t poseStamp) {
    Renderer* renderer = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        SimulatedDisplay* display = state_->FindLocked(handle);
        if (!display || !display->acquired) return kDisplayNotFound;
        // Rows form a half-open range [firstRow, endRow). With height 2560, (0, 2560) is accepted,
        // but (5, 5) and (0, 2561) are rejected.
        if (firstRow >= endRow || endRow > state_->HeightLocked(*display)) return kDisplayInvalidArgument;
        // A given device takes precedence; a null device falls back to the one the display was
        // acquired with.
        renderer = device ? device : display->device;
    }
    // The rows count as drawn once the draws queued before this call have run.
    std::lock_guard<RendererMutex> rendererLock(renderer->Mutex());
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The display is looked up again because it may have been released while no lock was held.
    SimulatedDisplay* display = state_->FindLocked(handle);
    if (!display || !display->acquired) return kDisplayNotFound;
    const uint32_t height = state_->HeightLocked(*display);
    // Only the bottom is checked again, since a mode change in between could have shrunk the
    // height.
    if (endRow > height) return kDisplayInvalidArgument;
    if (!display->rowsFence) display->rowsFence = std::make_unique<GpuFence>(renderer->Internals().egl->Display());
    // A changed height discards every row's stamp and drawn time.
    if (display->rowStamp.size() != height) {
        display->rowStamp.assign(height, 0);
        display->rowDrawnNs.assign(height, 0);
    }
    // Each mark gets the next fence value, so rowsPending stays ordered by value.
    const uint64_t value = ++display->rowsSequence;
    if (!display->rowsFence->SignalOnGpu(value)) return platform::kDisplayError;
    display->rowsPending.push_back({firstRow, endRow, poseStamp, value});
    display->scanBands = true;
    return kDisplayOk;
}

void SimulatedDisplayDriver::SetScanBands(uint32_t count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A count of 0 becomes 1.
    state_->scanBands = std::max<uint32_t>(1, count);
}

void SimulatedDisplayDriver::State::ResolveRowsLocked(SimulatedDisplay& display, int64_t timeNs) {
    if (!display.rowsFence) return;
    const uint64_t completed = display.rowsFence->CompletedValue();
    // Stops at the first mark the GPU has not reached, since later marks have higher fence values.
    // The drawn time recorded is the time of this call, not when the GPU finished.
    while (!display.rowsPending.empty() && display.rowsPending.front().fenceValue <= completed) {
        const SimulatedRowsDrawn& rows = display.rowsPending.front();
        // Clamped so that marks queued before a resize cannot write past the row arrays.
        const uint32_t end = std::min<uint32_t>(rows.endRow, static_cast<uint32_t>(display.rowStamp.size()));
        for (uint32_t row = rows.firstRow; row < end; ++row) {
            display.rowStamp[row] = rows.poseStamp;
            display.rowDrawnNs[row] = timeNs;
        }
        display.rowsPending.pop_front();
    }
}

// Band b of S covers rows [b·H/S, (b+1)·H/S) and is reached b·P/S after the vertical blank.
void SimulatedDisplayDriver::State::ScanBandLocked(SimulatedDisplay& display, int64_t timeNs) {
    ResolveRowsLocked(display, timeNs);
    const uint32_t bands = scanBands;
    if (display.bandScannedNs.size() != bands) display.bandScannedNs.assign(bands, 0);
    const uint32_t band = display.nextBand;
    if (band >= bands) {  // the band count changed during this refresh
        display.nextBandNs = 0;
        return;
    }
    const uint64_t height = display.rowStamp.size();
    // With H = 2560 and S = 16, band 3 covers rows 480 to 640. The product is 64-bit because
    // height is.
    const auto first = static_cast<uint32_t>(band * height / bands);
    const auto end = static_cast<uint32_t>((band + 1) * height / bands);
    // A band counts as drawn only if every one of its rows was redrawn since this band was last
    // scanned. An empty band, such as band 0 when H = 10 and S = 16, counts as undrawn with stamp
    // 0.
    bool drawn = end > first;
    uint64_t stamp = end > first ? UINT64_MAX : 0;
    for (uint32_t row = first; row < end; ++row) {
        drawn = drawn && display.rowDrawnNs[row] > display.bandScannedNs[band];
        // The band's stamp is the oldest pose any of its rows holds.
        stamp = std::min(stamp, display.rowStamp[row]);
    }
    display.bandScannedNs[band] = timeNs;
    ScanoutEntry entry;
    entry.kind = ScanoutEventKind::ScanBand;
    entry.displayId = display.spec.id;
    entry.vblankCounter = display.counter;
    entry.timeTicks = timeNs;
    entry.bufferIndex = display.front.buffer;
    entry.presentSequence = display.front.sequence;
    entry.latchedPoseStamp = stamp;
    entry.firstRow = first;
    entry.endRow = end;
    entry.bandDrawn = drawn;
    Record(display, entry);
    display.nextBand = band + 1;
    // With P = 16,666,666 ns and S = 16, band 4 is due 4,166,666 ns after the vertical blank.
    // After the last band this becomes 0, meaning the next vertical blank.
    display.nextBandNs = display.nextBand < bands
                             ? display.lastVBlankNs + display.periodNs * display.nextBand / bands
                             : 0;
}

}  // namespace qarnix::framework
