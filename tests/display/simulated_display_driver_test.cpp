// The simulated display hardware: vertical blanks, notifications, flips, read-back, latching.
#include <cstring>

#include "framework/renderer.h"
#include "tests/display/display_fixture.h"

namespace qarnix::display_test {
namespace {

using framework::ScanoutEntry;
using framework::ScanoutEventKind;
using platform::DisplayHandle;
using platform::DisplayWaitable;
using platform::kDisplayOk;
using platform::WaitResult;

// Frame notification lead in the driver's units: 30000 units equal 3 ms, so one unit is 100 ns
// (30000 × 100 ns = 3,000,000 ns).
constexpr uint32_t kLeadUnits = 30000;  // 3 ms before each vertical blank
// The same lead in nanoseconds, for comparing against the timestamps in the scan-out record.
constexpr int64_t kLeadNs = 3'000'000;

// Everything Hold sets up for one display: two surfaces with their render targets, and the
// waitables for vertical blank, present and frame notification.
struct HeldDisplay {
    DisplayHandle handle = 0;
    platform::SurfaceHandle surfaces[2] = {};
    uint32_t targets[2] = {};
    DisplayWaitable* vblank = nullptr;
    DisplayWaitable* present = nullptr;
    DisplayWaitable* notification = nullptr;
};

class SimulatedDriverTest : public DisplayTest {
protected:
    // Steps run in order: handle, acquire, two surfaces each opened as a render target, mode,
    // waitables, then the notification. EXPECT is used instead of ASSERT because ASSERT cannot
    // return from a function with a value; a failed step is recorded and the rest still run.
    HeldDisplay Hold(uint32_t id) {
        HeldDisplay held;
        platform::DisplayMode mode{kWidth, kHeight, 32};
        EXPECT_EQ(driver_->GetDisplayHandle(id, &held.handle), kDisplayOk);
        EXPECT_EQ(driver_->AcquireDisplay(renderer_.get(), held.handle), kDisplayOk);
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(driver_->CreateSurface(renderer_.get(), held.handle, mode, &held.surfaces[b]), kDisplayOk);
            EXPECT_EQ(driver_->OpenSurfaceTexture(renderer_.get(), held.surfaces[b], &held.targets[b]), kDisplayOk);
        }
        EXPECT_EQ(driver_->SetMode(held.handle, mode), kDisplayOk);
        EXPECT_EQ(driver_->GetVBlankWaitable(held.handle, &held.vblank), kDisplayOk);
        EXPECT_EQ(driver_->GetPresentWaitable(held.handle, &held.present), kDisplayOk);
        // Only the waitable is kept; the notification handle is not used after creation.
        platform::FrameNotificationHandle notification = 0;
        EXPECT_EQ(driver_->CreateFrameNotification(held.handle, kLeadUnits, &notification, &held.notification),
                  kDisplayOk);
        return held;
    }
    // Filters the record down to one display and one event kind, keeping record order.
    static std::vector<ScanoutEntry> Only(const std::vector<ScanoutEntry>& all, uint32_t id, ScanoutEventKind kind) {
        std::vector<ScanoutEntry> out;
        for (const ScanoutEntry& e : all)
            if (e.displayId == id && e.kind == kind) out.push_back(e);
        return out;
    }
};

TEST_F(SimulatedDriverTest, EnumeratesItsDisplaysAndRefusesOthers) {
    std::vector<uint32_t> ids;
    ASSERT_EQ(driver_->EnumerateDisplays(&ids), kDisplayOk);
    // Only displays 1 and 2 exist; asking for 3 must report not found.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2}));
    DisplayHandle handle = 0;
    EXPECT_EQ(driver_->GetDisplayHandle(3, &handle), platform::kDisplayNotFound);
    ASSERT_EQ(driver_->GetDisplayHandle(1, &handle), kDisplayOk);
    EXPECT_EQ(driver_->AcquireDisplay(renderer_.get(), handle), kDisplayOk);
    // A second acquire of a held display is refused, not counted twice.
    EXPECT_EQ(driver_->AcquireDisplay(renderer_.get(), handle), platform::kDisplayAlreadyAcquired);
    EXPECT_TRUE(driver_->IsAcquired(1));
    // With a zero timeout the wait answers at once: false while display 1 is held, true after its
    // release.
    EXPECT_FALSE(driver_->WaitDisplaysReleased(0));
    EXPECT_EQ(driver_->ReleaseDisplay(handle), kDisplayOk);
    EXPECT_TRUE(driver_->WaitDisplaysReleased(0));
}

// Both panels tick on one grid: display 2 lags display 1 by the phase offset, and every
// vertical blank is preceded by its notification, the lead time earlier.
TEST_F(SimulatedDriverTest, VerticalBlanksAndNotificationsArriveInOrderWithThePhaseOffset) {
    HeldDisplay left = Hold(1);
    HeldDisplay right = Hold(2);
    // Four of display 2's blanks are enough for both displays to have produced several events.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(right.vblank->Wait(kWaitMs), WaitResult::Signaled);
    const std::vector<ScanoutEntry> all = driver_->ScanoutRecord();
    // The record is time-ordered across all displays, not only within each one.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].timeTicks, all[i].timeTicks) << i;

    for (uint32_t id : {1u, 2u}) {
        auto vblanks = Only(all, id, ScanoutEventKind::VBlank);
        // At least three blanks give at least two intervals to check.
        ASSERT_GE(vblanks.size(), 3u);
        for (size_t i = 1; i < vblanks.size(); ++i) {
            // The counter rises by exactly 1 and the spacing is exactly one period, so no blank
            // was skipped or doubled.
            EXPECT_EQ(vblanks[i].vblankCounter, vblanks[i - 1].vblankCounter + 1);
            EXPECT_EQ(vblanks[i].timeTicks - vblanks[i - 1].timeTicks, kPeriodNs);
        }
        // Each notification fires the lead before the vertical blank that follows it.
        std::vector<ScanoutEntry> mine;
        // This display's events only, still in record order, so a notification's successor is the
        // next event on the same display.
        for (const ScanoutEntry& e : all)
            if (e.displayId == id) mine.push_back(e);
        for (size_t i = 0; i + 1 < mine.size(); ++i) {
            if (mine[i].kind != ScanoutEventKind::FrameNotification) continue;
            EXPECT_EQ(mine[i + 1].kind, ScanoutEventKind::VBlank);
            EXPECT_EQ(mine[i + 1].timeTicks - mine[i].timeTicks, kLeadNs);
        }
    }
    const auto l = Only(all, 1, ScanoutEventKind::VBlank);
    const auto r = Only(all, 2, ScanoutEventKind::VBlank);
    // The double modulo keeps the result in [0, kPeriodNs) even when display 2's last blank is
    // earlier: a difference of −(P − φ) gives −(P − φ) % P = −(P − φ), plus P gives φ, and φ % P =
    // φ.
    EXPECT_EQ(((r.back().timeTicks - l.back().timeTicks) % kPeriodNs + kPeriodNs) % kPeriodNs, kPhaseNs);

    platform::VBlankStatistics stats;
    ASSERT_EQ(driver_->GetVBlankStatistics(right.handle, &stats), kDisplayOk);
    EXPECT_FLOAT_EQ(stats.refreshRateHz, static_cast<float>(kRefreshHz));
    // At least, not equal: blanks keep coming after the record was read.
    EXPECT_GE(stats.counter, r.back().vblankCounter);
    (void)left;
}

TEST_F(SimulatedDriverTest, AStoppedDisplayTimesOutUntilStartedAgain) {
    HeldDisplay held = Hold(1);
    driver_->StopDisplay(1);
    // Zero-timeout waits with results ignored consume any signal pending from before the stop, so
    // the checks below see only what follows it.
    held.vblank->Wait(0);
    held.notification->Wait(0);
    // Three periods converted to milliseconds: a stopped display produces no blank even over that
    // span.
    EXPECT_EQ(held.vblank->Wait(3 * kPeriodNs / 1'000'000), WaitResult::Timeout);
    EXPECT_EQ(held.notification->Wait(0), WaitResult::Timeout);
    driver_->StartDisplay(1);
    // After the restart the notification is waited for first, since it arrives the lead time
    // before its blank.
    EXPECT_EQ(held.notification->Wait(kWaitMs), WaitResult::Signaled);
    EXPECT_EQ(held.vblank->Wait(kWaitMs), WaitResult::Signaled);
}

// Two frames, each drawn with the constants latched for it: the flips reach the record in
// present order with their buffers and pose stamps, and the scanned-out images read back.
TEST_F(SimulatedDriverTest, PresentsFlipAtVerticalBlanksWithTheirLatchedConstants) {
    // Two retained scan-outs keep both frames' images available for ReadScanoutImage after the
    // second flip.
    driver_->SetRetainedScanouts(2);
    HeldDisplay held = Hold(1);
    const uint32_t sizes[] = {16};
    std::unique_ptr<platform::LateLatchObject> latch;
    // One constant buffer of 16 bytes, the size of the single vec4 in the Latched block.
    ASSERT_EQ(driver_->CreateLateLatchObject(renderer_.get(), held.handle, sizes, 1, &latch), kDisplayOk);
    const uint32_t shader = renderer_->CreateShader(framework::testing::kFullScreenVertexShader, R"(#version 450 core
layout(std140) uniform Latched { vec4 colour; };
out vec4 result;
void main() { result = colour; })");
    ASSERT_NE(shader, framework::kInvalidId);

    const float colours[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    const uint64_t stamps[2] = {11, 22};
    for (uint32_t frame = 0; frame < 2; ++frame) {
        // The renderer mutex is held across the latch and draw calls of each frame.
        std::lock_guard<framework::RendererMutex> lock(renderer_->Mutex());
        latch->SetSourceStamp(stamps[frame]);
        ASSERT_EQ(latch->Update(colours[frame], 0, sizeof colours[frame], 0), kDisplayOk);
        ASSERT_TRUE(latch->BindToShader(shader, "Latched", 0));
        // Begin latches the buffer as it is now; the blue write below may only reach a later
        // latch, and the pixel checks prove it did not reach this frame.
        ASSERT_EQ(latch->Begin(), kDisplayOk);
        // Written after the latch: must not reach this frame.
        const float late[4] = {0, 0, 1, 1};
        latch->Update(late, 0, sizeof late, 0);
        ASSERT_TRUE(renderer_->BindRenderTarget(held.targets[frame]));
        renderer_->SetShader(shader);
        // No vertex buffer: the full-screen vertex shader places the three vertices that Draw(3)
        // requests.
        renderer_->SetVertexBuffer(framework::kInvalidId, framework::kInvalidId);
        renderer_->Draw(3);
        renderer_->UnbindRenderTarget();
        ASSERT_EQ(driver_->Present(held.handle, held.surfaces[frame], renderer_.get()), kDisplayOk);
    }
    ASSERT_EQ(held.present->Wait(kWaitMs), WaitResult::Signaled);
    std::vector<ScanoutEntry> flips;
    // Polls for up to 200 blanks, rebuilding the flip list from the record each time, until both
    // presents have been flipped.
    for (int i = 0; i < 200 && flips.size() < 2; ++i) {
        held.vblank->Wait(kWaitMs);
        flips.clear();
        for (const ScanoutEntry& e : Only(driver_->ScanoutRecord(1), 1, ScanoutEventKind::VBlank))
            if (e.flipped) flips.push_back(e);
    }
    ASSERT_EQ(flips.size(), 2u);
    // Colour components of 1.0 read back as 255 in each byte.
    const Rgba expected[2] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    for (uint32_t frame = 0; frame < 2; ++frame) {
        // Frame n flipped buffer n, carries present sequence n + 1 because sequences start at 1,
        // and keeps the stamp set before its latch.
        EXPECT_EQ(flips[frame].bufferIndex, static_cast<int32_t>(frame));
        EXPECT_EQ(flips[frame].presentSequence, frame + 1);
        EXPECT_EQ(flips[frame].latchedPoseStamp, stamps[frame]);
        framework::Image image;
        ASSERT_TRUE(driver_->ReadScanoutImage(1, flips[frame].vblankCounter, &image));
        ASSERT_EQ(image.width, kWidth);
        // Every pixel is compared as its four RGBA bytes, so a single stray pixel fails the test.
        for (size_t p = 0; p < image.pixels.size(); p += 4)
            ASSERT_EQ(0, std::memcmp(&image.pixels[p], expected[frame].data(), 4)) << frame << " " << p;
    }
    // Between flips the record keeps naming the front buffer.
    const auto vblanks = Only(driver_->ScanoutRecord(1), 1, ScanoutEventKind::VBlank);
    // After the last flip the blanks still carry present sequence 2.
    EXPECT_EQ(vblanks.back().presentSequence, 2u);
    const std::string png = ::testing::TempDir() + "/scanout.png";
    // The PNG written for the second flip must load back with the same size and pixels.
    EXPECT_TRUE(driver_->WriteScanoutPng(1, flips[1].vblankCounter, png));
    framework::Image loaded;
    ASSERT_TRUE(framework::LoadImageFile(png, &loaded));
    EXPECT_EQ(loaded.width, kWidth);
    for (size_t p = 0; p < loaded.pixels.size(); p += 4)
        ASSERT_EQ(0, std::memcmp(&loaded.pixels[p], expected[1].data(), 4)) << p;
}

TEST_F(SimulatedDriverTest, LateLatchObjectsRefuseBadArguments) {
    HeldDisplay held = Hold(1);
    std::unique_ptr<platform::LateLatchObject> latch;
    // Only the first of the 33 sizes is 64; the other 32 are zero. Creation with this array must
    // fail.
    const uint32_t many[33] = {64};
    EXPECT_NE(driver_->CreateLateLatchObject(renderer_.get(), held.handle, many, 33, &latch), kDisplayOk);
    const uint32_t sizes[] = {128, 64};
    ASSERT_EQ(driver_->CreateLateLatchObject(renderer_.get(), held.handle, sizes, 2, &latch), kDisplayOk);
    const uint8_t data[129] = {};
    struct Case {
        uint32_t offset, size, slot;
        bool ok;
    };
    // Offset plus size must fit the chosen buffer (64 + 65 = 129 > 128 is refused), slot 2 does
    // not exist, and 0xFFFFFFF0 + 32 must be refused even though the sum wraps to 16 in 32 bits.
    for (const Case& c : {Case{0, 128, 0, true}, Case{64, 64, 0, true}, Case{64, 65, 0, false},
                          Case{0, 129, 0, false}, Case{0, 64, 1, true}, Case{0, 4, 2, false},
                          Case{0xFFFFFFF0u, 32, 0, false}})
        EXPECT_EQ(latch->Update(data, c.offset, c.size, c.slot) == kDisplayOk, c.ok) << c.offset << " " << c.size;
    // The refused updates leave the two buffers and their sizes unchanged.
    EXPECT_EQ(latch->BufferCount(), 2u);
    EXPECT_EQ(latch->BufferSize(0), 128u);
}

// Front-buffer rendering: once rows are marked, the scan-out is followed band by band; a band
// counts as drawn in the first pass of the scan-out after its drawing was done, and keeps the
// stamp of its drawing after that.
TEST_F(SimulatedDriverTest, FrontBufferBandsAreDrawnOnceForTheScanOutAfterTheirDrawing) {
    // The expected table assumes 8 rows, so each of the four bands is 2 rows high.
    constexpr uint32_t kBands = 4;
    driver_->SetScanBands(kBands);
    HeldDisplay held = Hold(1);
    // Row ranges are end-exclusive: rows past the height are refused, and so is the empty range 3
    // to 3.
    EXPECT_EQ(driver_->MarkFrontBufferRows(held.handle, renderer_.get(), 0, kHeight + 1, 1),
              platform::kDisplayInvalidArgument);
    EXPECT_EQ(driver_->MarkFrontBufferRows(held.handle, renderer_.get(), 3, 3, 1), platform::kDisplayInvalidArgument);
    {
        std::lock_guard<framework::RendererMutex> lock(renderer_->Mutex());
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        // The front buffer is drawn green before any rows are marked.
        ASSERT_TRUE(renderer_->ClearRenderTarget(held.targets[0], green));
        // Bands 0 and 1 (rows 0 to 3) from pose 7, band 3 from pose 9; band 2 never drawn.
        ASSERT_EQ(driver_->MarkFrontBufferRows(held.handle, renderer_.get(), 0, 4, 7), kDisplayOk);
        ASSERT_EQ(driver_->MarkFrontBufferRows(held.handle, renderer_.get(), 6, 8, 9), kDisplayOk);
    }
    // Four blanks give the scan several passes over all bands.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(held.vblank->Wait(kWaitMs), WaitResult::Signaled);
    const auto scanned = Only(driver_->ScanoutRecord(1), 1, ScanoutEventKind::ScanBand);
    // At least two passes, so a band drawn once must also appear undrawn in another pass.
    ASSERT_GE(scanned.size(), 2 * kBands);
    struct Expect {
        uint32_t firstRow, endRow;
        int drawnPasses;
        uint64_t stamp;  // once drawn
    };
    const Expect expected[kBands] = {{0, 2, 1, 7}, {2, 4, 1, 7}, {4, 6, 0, 0}, {6, 8, 1, 9}};
    int drawn[kBands] = {};
    for (size_t i = 0; i < scanned.size(); ++i) {
        const ScanoutEntry& e = scanned[i];
        // The band follows from the first row: row 6 gives 6 × 4 / 8 = 3.
        const uint32_t band = e.firstRow * kBands / kHeight;
        ASSERT_LT(band, kBands);
        EXPECT_EQ(e.firstRow, expected[band].firstRow);
        EXPECT_EQ(e.endRow, expected[band].endRow);
        // Adds up the drawn flags per band across passes: exactly one for each drawn band, none
        // for band 2.
        drawn[band] += e.bandDrawn;
        // The stamp is only checked from the drawn pass onward; passes before the drawing are
        // skipped.
        if (e.bandDrawn || drawn[band] > 0) {
            EXPECT_EQ(e.latchedPoseStamp, expected[band].stamp) << i;
        }
        if (i > 0) {
            EXPECT_LE(scanned[i - 1].timeTicks, e.timeTicks);
        }
    }
    for (uint32_t band = 0; band < kBands; ++band) EXPECT_EQ(drawn[band], expected[band].drawnPasses) << band;
}

}  // namespace
}  // namespace qarnix::display_test
