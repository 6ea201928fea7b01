// The direct compositors with their late latcher, and the beam-racing compositor, on the
// simulated headset displays: a latched frame shows exactly the head pose the scan-out record
// names for it (one whole set of constants, never a mix) while the latcher works under load;
// beam racing picks its synchronizer, draws the front buffers band by band and refuses a
// schedule without bands.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "framework/simulated_display_driver.h"
#include "math/quat.h"
#include "rendering/compositor/compositor_texts.h"
#include "rendering/compositor/dd_dual_proj_compositor_beam_racing.h"
#include "rendering/compositor/dd_dual_proj_compositor_direct.h"
#include "rendering/vr_direct_configuration.h"
#include "tests/compositor/compositor_fixture.h"

namespace qarnix::testing {
namespace {

using framework::ScanoutEntry;
using framework::ScanoutEventKind;
using framework::SimulatedDisplayDriver;
using framework::SimulatedDisplaySpec;

constexpr int kFrames = 3;

// A head that turns a little with every read: its yaw is a function of the pose's stamp.
struct TurningHead {
    static float YawOf(uint64_t stamp) { return 0.01f * static_cast<float>(stamp % 16); }
    static Quat At(uint64_t stamp) {
        const float half = YawOf(stamp) / 2;
        return {0.0f, std::sin(half), 0.0f, std::cos(half)};
    }
    HeadPoseSource Source() {
        return [this](Pose* pose, uint32_t) {
            const uint64_t stamp = ++reads;
            *pose = Pose{};
            const Quat q = At(stamp);
            pose->orientation[0] = q.x;
            pose->orientation[1] = q.y;
            pose->orientation[2] = q.z;
            pose->orientation[3] = q.w;
            pose->timestamp = stamp;
            return true;
        };
    }
    std::atomic<uint64_t> reads{0};
};

// The quads turned by a rotation, as the latched constants carry them.
void TurnQuads(const ProjectionQuad* quads, const Quat& rotation, ProjectionQuad* out) {
    auto turn = [&](const float* in, float* result) {
        const Vec3 v = Rotate(rotation, Vec3{in[0], in[1], in[2]});
        result[0] = v.x, result[1] = v.y, result[2] = v.z;
    };
    for (uint32_t view = 0; view < kMaxViews; ++view) {
        out[view] = quads[view];
        turn(quads[view].normal, out[view].normal);
        turn(quads[view].origin, out[view].origin);
        turn(quads[view].vertical, out[view].vertical);
        turn(quads[view].horizontal, out[view].horizontal);
    }
}

size_t MatchesQuads(const std::vector<uint8_t>& shown, const ProjectionQuad* quads, const KnownFrames& frames,
                    uint32_t eye, const std::string& what) {
    const auto reference = RenderReference(ReferenceFor(quads, frames.images, kPanelWidth, true, false, eye));
    const size_t compared = ExpectMatchesReference(shown, reference, kPanelWidth, 2.0, what);
    EXPECT_GT(compared, reference.size() / 2) << what;
    return compared;
}

class LatchingCompositorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(Gl().buffers.indexCount, 0u); }
};

// The latcher keeps uploading while the frames latch; each display shows the head pose whose
// stamp the scan-out record gives, turned as a whole.
TEST_F(LatchingCompositorTest, ALatchedFrameShowsTheHeadPoseTheRecordNames) {
    LogLines log;
    CountingProfiler profiler;
    LayoutRecords records;
    TurningHead head;
    SimulatedDisplayDriver driver(TwoPanels());
    driver.SetRetainedScanouts(4);
    VrDirectConfiguration configuration(*Gl().renderer, kPanels, driver);
    ASSERT_TRUE(configuration.IsValid());
    CompositorContext context = ContextFor(&configuration, records, &profiler);
    context.headPose = head.Source();
    auto compositor = std::make_unique<DD_DualProjCompositorDirect>(context, 63.5f);
    ASSERT_TRUE(compositor->IsOperational()) << log.All();
    compositor->SetVerboseLog(1);
    KnownFrames frames(records.parameters, kEyeWidth, kEyeHeight);
    HandOver(*compositor, &frames.frames, &Gl().buffers);
    ProjectionQuad quads[kMaxViews];
    std::copy_n(compositor->ProjectionQuads(), kMaxViews, quads);
    for (int i = 0; i < kFrames; ++i) compositor->RunFrame();
    compositor.reset();

    EXPECT_GT(head.reads.load(), uint64_t{kFrames});
    // Nothing was ever submitted: every frame after the first repeats one, counted and logged.
    EXPECT_GE(profiler.appMisses.load(), kFrames - 1);
    EXPECT_GE(profiler.waits.load(), kFrames);
    EXPECT_TRUE(log.Has("Late Scheduler: !!Client missed frame!!")) << log.All();
    for (uint32_t eye = 0; eye < 2; ++eye) {
        const uint32_t identifier = eye == 0 ? kLeft : kRight;
        const ScanoutEntry* shown = nullptr;
        const auto record = driver.ScanoutRecord(identifier);
        shown = LastShownEntry(record);
        ASSERT_NE(shown, nullptr) << identifier;
        ASSERT_GT(shown->latchedPoseStamp, 0u) << identifier;
        // Rendered with the identity: the delta is the head's orientation itself.
        ProjectionQuad turned[kMaxViews];
        TurnQuads(quads, TurningHead::At(shown->latchedPoseStamp), turned);
        const auto image = ShownAt(driver, identifier, shown->vblankCounter);
        ASSERT_FALSE(image.empty());
        MatchesQuads(image, turned, frames, eye,
                     "display " + std::to_string(identifier) + " at pose " + std::to_string(shown->latchedPoseStamp));
    }
}

// Without a head pose (tracking not started, or lost) the displays still show the frames, as
// they were rendered, instead of staying black.
TEST_F(LatchingCompositorTest, WithoutAHeadPoseTheFramesAreShownAsRendered) {
    LogLines log;
    CountingProfiler profiler;
    LayoutRecords records;
    SimulatedDisplayDriver driver(TwoPanels());
    driver.SetRetainedScanouts(4);
    VrDirectConfiguration configuration(*Gl().renderer, kPanels, driver);
    ASSERT_TRUE(configuration.IsValid());
    std::atomic<uint64_t> headReads{0};
    CompositorContext context = ContextFor(&configuration, records, &profiler);
    context.headPose = [&](Pose*, uint32_t) {
        ++headReads;
        return false;
    };
    auto compositor = std::make_unique<DD_DualProjCompositorDirect>(context, 63.5f);
    ASSERT_TRUE(compositor->IsOperational()) << log.All();
    KnownFrames frames(records.parameters, kEyeWidth, kEyeHeight);
    HandOver(*compositor, &frames.frames, &Gl().buffers);
    ProjectionQuad quads[kMaxViews];
    std::copy_n(compositor->ProjectionQuads(), kMaxViews, quads);
    for (int i = 0; i < kFrames; ++i) compositor->RunFrame();
    compositor.reset();

    EXPECT_GT(headReads.load(), 0u);
    for (uint32_t eye = 0; eye < 2; ++eye) {
        const uint32_t identifier = eye == 0 ? kLeft : kRight;
        const auto record = driver.ScanoutRecord(identifier);
        const ScanoutEntry* shown = LastShownEntry(record);
        ASSERT_NE(shown, nullptr) << identifier;
        const auto image = ShownAt(driver, identifier, shown->vblankCounter);
        ASSERT_FALSE(image.empty());
        MatchesQuads(image, quads, frames, eye, "display " + std::to_string(identifier) + " without a head pose");
    }
}

// Beam racing: the left display (its vertical blanks first) synchronizes; the front buffers
// are drawn band by band, the scan-out record follows them, and the frame shows the reference.
TEST_F(LatchingCompositorTest, BeamRacingDrawsTheFrontBuffersBandByBand) {
    constexpr int32_t kSlices = 2, kChunks = 2;
    LogLines log;
    CountingProfiler profiler;
    LayoutRecords records;
    SimulatedDisplayDriver driver(TwoPanels());
    driver.SetRetainedScanouts(4);
    driver.SetScanBands(kSlices * kChunks);
    VrDirectConfiguration configuration(*Gl().renderer, kPanels, driver);
    ASSERT_TRUE(configuration.IsValid());
    std::atomic<uint64_t> headReads{0};
    CompositorContext context = ContextFor(&configuration, records, &profiler);
    // A still head in the render pose: the bands show the frame as rendered.
    context.headPose = [&](Pose* pose, uint32_t predictionMs) {
        *pose = Pose{};
        pose->timestamp = 1000 + headReads++;
        return predictionMs == 0;
    };
    auto compositor =
        std::make_unique<DD_DualProjCompositorBeamRacing>(context, 63.5f, BeamRacingSettings{kSlices, kChunks, 1});
    ASSERT_TRUE(compositor->IsOperational()) << log.All();
    KnownFrames frames(records.parameters, kEyeWidth, kEyeHeight);
    HandOver(*compositor, &frames.frames, &Gl().buffers);
    ProjectionQuad quads[kMaxViews];
    std::copy_n(compositor->ProjectionQuads(), kMaxViews, quads);
    for (int i = 0; i < kFrames; ++i) compositor->RunFrame();
    EXPECT_EQ(compositor->Synchronizer(), kDisplayIndexLeft);
    compositor.reset();

    EXPECT_TRUE(log.Has("Using left display as synchronizer")) << log.All();
    // A fresh pose per chunk and display.
    EXPECT_GE(headReads.load(), uint64_t{2 * kChunks * kFrames});
    EXPECT_GE(profiler.ended.load(), kFrames);
    for (uint32_t eye = 0; eye < 2; ++eye) {
        const uint32_t identifier = eye == 0 ? kLeft : kRight;
        const auto record = driver.ScanoutRecord(identifier);
        int bands = 0;
        for (const ScanoutEntry& entry : record) {
            if (entry.kind != ScanoutEventKind::ScanBand) continue;
            ++bands;
            EXPECT_EQ(entry.endRow - entry.firstRow, kPanelHeight / (kSlices * kChunks));
            if (entry.bandDrawn) {
                EXPECT_GE(entry.latchedPoseStamp, 1000u);
            }
        }
        EXPECT_GT(bands, 0) << identifier;
        const ScanoutEntry* shown = LastShownEntry(record);
        ASSERT_NE(shown, nullptr) << identifier;
        MatchesQuads(ShownAt(driver, identifier, shown->vblankCounter), quads, frames, eye,
                     "display " + std::to_string(identifier));
    }
}

TEST_F(LatchingCompositorTest, BeamRacingWithoutBandsIsRefused) {
    for (const BeamRacingSettings& settings : {BeamRacingSettings{0, 2, 0}, BeamRacingSettings{4, 0, 0}}) {
        LogLines log;
        LayoutRecords records;
        SimulatedDisplayDriver driver(TwoPanels());
        VrDirectConfiguration configuration(*Gl().renderer, kPanels, driver);
        DD_DualProjCompositorBeamRacing compositor(ContextFor(&configuration, records, nullptr), 63.5f, settings);
        EXPECT_FALSE(compositor.IsOperational());
        EXPECT_TRUE(log.Has("DD_DualProj_Compositor: Beam racing needs at least one slice and one chunk")) << log.All();
        HandOver(compositor, nullptr, &Gl().buffers);
        compositor.RunFrame();  // returns at once: nothing will ever be drawn
    }
}

}  // namespace
}  // namespace qarnix::testing
