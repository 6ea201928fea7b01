// The direct compositors with their late latcher, and the beam-racing compositor, on the
// simulated headset displays: a latched frame shows exactly the head pose the scan-out record
// names for it (one whole set of constants, never a mix) while the latcher works under load;
// beam racing picks its synchronizer, draws the front buffers band by band and refuses a
// schedule without bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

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

// Hands known frames to a compositor and runs it for kFrames frames; the quads it drew with.
void RunKnownFrames(VRRenderingCompositor& compositor, KnownFrames& frames, ProjectionQuad* quads) {
    HandOver(compositor, &frames.frames, &Gl().buffers);
    std::copy_n(compositor.ProjectionQuads(), kMaxViews, quads);
    for (int i = 0; i < kFrames; ++i) compositor.RunFrame();
}

// The vertical blank that last showed a presented frame on a display, and the image shown.
struct LastFrame {
    ScanoutEntry entry;
    std::vector<uint8_t> image;
    std::vector<ScanoutEntry> record;
};
LastFrame LastFrameOf(SimulatedDisplayDriver& driver, uint32_t identifier) {
    LastFrame last;
    last.record = driver.ScanoutRecord(identifier);
    const ScanoutEntry* shown = LastShownEntry(last.record);
    EXPECT_NE(shown, nullptr) << "display " << identifier << " showed nothing";
    if (!shown) return last;
    last.entry = *shown;
    last.image = ShownAt(driver, identifier, shown->vblankCounter);
    EXPECT_FALSE(last.image.empty()) << "display " << identifier;
    return last;
}

class LatchingCompositorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(Gl().buffers.indexCount, 0u); }
};

// The latcher keeps uploading while the frames latch; each display shows the head pose whose
// stamp the scan-out record gives, turned as a whole.
TEST_F(LatchingCompositorTest, ALatchedFrameShowsTheHeadPoseTheRecordNames) {
    DirectPanels panels;
    TurningHead head;
    panels.context.headPose = head.Source();
    auto compositor = std::make_unique<DD_DualProjCompositorDirect>(panels.context, 63.5f);
    ASSERT_TRUE(compositor->IsOperational()) << panels.log.All();
    compositor->SetVerboseLog(1);
    KnownFrames frames(panels.records.parameters, kEyeWidth, kEyeHeight);
    ProjectionQuad quads[kMaxViews];
    RunKnownFrames(*compositor, frames, quads);
    compositor.reset();

    EXPECT_GT(head.reads.load(), uint64_t{kFrames});
    // Nothing was ever submitted: every frame after the first repeats one, counted and logged.
    EXPECT_GE(panels.profiler.appMisses.load(), kFrames - 1);
    EXPECT_GE(panels.profiler.waits.load(), kFrames);
    EXPECT_TRUE(panels.log.Has("Late Scheduler: !!Client missed frame!!")) << panels.log.All();
    for (uint32_t eye = 0; eye < 2; ++eye) {
        const uint32_t identifier = eye == 0 ? kLeft : kRight;
        const LastFrame shown = LastFrameOf(panels.driver, identifier);
        ASSERT_GT(shown.entry.latchedPoseStamp, 0u) << identifier;
        // Rendered with the identity: the delta is the head's orientation itself.
        ProjectionQuad turned[kMaxViews];
        TurnQuads(quads, TurningHead::At(shown.entry.latchedPoseStamp), turned);
        MatchesQuads(shown.image, turned, frames, eye,
                     "display " + std::to_string(identifier) + " at pose " + std::to_string(shown.entry.latchedPoseStamp));
    }
}

// Without a head pose (tracking not started, or lost) the displays still show the frames, as
// they were rendered, instead of staying black.
TEST_F(LatchingCompositorTest, WithoutAHeadPoseTheFramesAreShownAsRendered) {
    DirectPanels panels;
    std::atomic<uint64_t> headReads{0};
    panels.context.headPose = [&](Pose*, uint32_t) {
        ++headReads;
        return false;
    };
    auto compositor = std::make_unique<DD_DualProjCompositorDirect>(panels.context, 63.5f);
    ASSERT_TRUE(compositor->IsOperational()) << panels.log.All();
    KnownFrames frames(panels.records.parameters, kEyeWidth, kEyeHeight);
    ProjectionQuad quads[kMaxViews];
    RunKnownFrames(*compositor, frames, quads);
    compositor.reset();

    EXPECT_GT(headReads.load(), 0u);
    for (uint32_t eye = 0; eye < 2; ++eye) {
        const uint32_t identifier = eye == 0 ? kLeft : kRight;
        MatchesQuads(LastFrameOf(panels.driver, identifier).image, quads, frames, eye,
                     "display " + std::to_string(identifier) + " without a head pose");
    }
}

// Beam racing: the left display (its vertical blanks first) synchronizes; the front buffers
// are drawn band by band, the scan-out record follows them, and the frame shows the reference.
TEST_F(LatchingCompositorTest, BeamRacingDrawsTheFrontBuffersBandByBand) {
    constexpr int32_t kSlices = 2, kChunks = 2;
    DirectPanels panels(4, kSlices * kChunks);
    std::atomic<uint64_t> headReads{0};
    // A still head in the render pose: the bands show the frame as rendered.
    panels.context.headPose = [&](Pose* pose, uint32_t predictionMs) {
        *pose = Pose{};
        pose->timestamp = 1000 + headReads++;
        return predictionMs == 0;
    };
    auto compositor =
        std::make_unique<DD_DualProjCompositorBeamRacing>(panels.context, 63.5f, BeamRacingSettings{kSlices, kChunks, 1});
    ASSERT_TRUE(compositor->IsOperational()) << panels.log.All();
    KnownFrames frames(panels.records.parameters, kEyeWidth, kEyeHeight);
    ProjectionQuad quads[kMaxViews];
    RunKnownFrames(*compositor, frames, quads);
    EXPECT_EQ(compositor->Synchronizer(), kDisplayIndexLeft);
    compositor.reset();

    EXPECT_TRUE(panels.log.Has("Using left display as synchronizer")) << panels.log.All();
    // A fresh pose per chunk and display.
    EXPECT_GE(headReads.load(), uint64_t{2 * kChunks * kFrames});
    EXPECT_GE(panels.profiler.ended.load(), kFrames);
    for (uint32_t eye = 0; eye < 2; ++eye) {
        const uint32_t identifier = eye == 0 ? kLeft : kRight;
        const LastFrame shown = LastFrameOf(panels.driver, identifier);
        int bands = 0;
        for (const ScanoutEntry& entry : shown.record) {
            if (entry.kind != ScanoutEventKind::ScanBand) continue;
            ++bands;
            EXPECT_EQ(entry.endRow - entry.firstRow, kPanelHeight / (kSlices * kChunks));
            if (entry.bandDrawn) {
                EXPECT_GE(entry.latchedPoseStamp, 1000u);
            }
        }
        EXPECT_GT(bands, 0) << identifier;
        MatchesQuads(shown.image, quads, frames, eye, "display " + std::to_string(identifier));
    }
}

TEST_F(LatchingCompositorTest, BeamRacingWithoutBandsIsRefused) {
    for (const BeamRacingSettings& settings : {BeamRacingSettings{0, 2, 0}, BeamRacingSettings{4, 0, 0}}) {
        DirectPanels panels;
        DD_DualProjCompositorBeamRacing compositor(panels.context, 63.5f, settings);
        EXPECT_FALSE(compositor.IsOperational());
        EXPECT_TRUE(panels.log.Has("DD_DualProj_Compositor: Beam racing needs at least one slice and one chunk"))
            << panels.log.All();
        HandOver(compositor, nullptr, &Gl().buffers);
        compositor.RunFrame();  // returns at once: nothing will ever be drawn
    }
}

}  // namespace
}  // namespace qarnix::testing
