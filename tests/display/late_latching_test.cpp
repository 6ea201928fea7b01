// Late latching and late scheduling on the simulated displays: uploads only for newer poses,
// the latched pose stamp reaching the scan-out record, constants never torn under load, the
// worker's stop, and missed client frames.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <cmath>
#include <thread>

#include "framework/renderer.h"
#include "rendering/compositor/compositor_profiler.h"
#include "rendering/distortion_constants.h"
#include "rendering/late_latcher.h"
#include "rendering/late_scheduler.h"
#include "rendering/vr_direct_configuration.h"
#include "tests/display/display_fixture.h"
#include "tests/support/log_capture.h"

namespace qarnix::display_test {
namespace {

constexpr float kPi = 3.14159265358979f;

DisplayConfiguration TwoPanels() { return {kWidth, kHeight, 60, 1, 2, 0}; }

// A head that the test turns: the latest pose, stamped by the test.
struct ScriptedHead {
    std::atomic<uint64_t> timestamp{0};
    std::atomic<float> yaw{0.0f};
    std::atomic<uint64_t> reads{0};
    HeadPoseSource Source() {
        return [this](Pose* pose, uint32_t) {
            ++reads;
            const float half = yaw.load() / 2;
            *pose = Pose{};
            pose->orientation[1] = std::sin(half);
            pose->orientation[3] = std::cos(half);
            pose->timestamp = timestamp.load();
            return true;
        };
    }
};

class LateLatchingTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        configuration_ = std::make_unique<VrDirectConfiguration>(*renderer_, TwoPanels(), *driver_);
        ASSERT_TRUE(configuration_->IsValid());
        for (ProjectionQuad& quad : quads_) quad = MakeProjectionQuad(0.0f, kPi / 2, kPi / 2);
    }
    void TearDown() override {
        configuration_.reset();
        DisplayTest::TearDown();
    }
    std::unique_ptr<VrDirectConfiguration> configuration_;
    ProjectionQuad quads_[kMaxViews];
    LatchRenderPose pose_;
};

TEST(DistortionConstants, PlanesTurnWithTheHeadAndKeepTheirDistance) {
    const ProjectionQuad quad = MakeProjectionQuad(0.0f, kPi / 2, kPi / 2);
    const Quat quarterYaw{0.0f, std::sin(kPi / 4), 0.0f, std::cos(kPi / 4)};
    struct Case {
        Quat rendered, newest;
        float sign;
    };
    for (const Case& c : {Case{{}, {}, kEyeSignLeft}, Case{quarterYaw, quarterYaw, kEyeSignRight},
                          Case{{}, quarterYaw, kEyeSignLeft}}) {
        const Quat delta = RenderRotationDelta(c.rendered, c.newest);
        float out[kDistortionConstantsPerPlane];
        WritePlaneConstants(quad, delta, c.sign, out);
        const Vec3 normal = Rotate(delta, LoadVec3(quad.normal));
        EXPECT_FLOAT_EQ(out[0], normal.x);
        EXPECT_FLOAT_EQ(out[2], normal.z);
        EXPECT_FLOAT_EQ(out[3], quad.distance);
        EXPECT_FLOAT_EQ(out[7], c.sign);
        EXPECT_FLOAT_EQ(out[11], quad.width);
        EXPECT_FLOAT_EQ(out[15], quad.height);
        const Vec3 horizontal = Rotate(delta, LoadVec3(quad.horizontal));
        EXPECT_FLOAT_EQ(out[8], horizontal.x);
    }
    // A quarter turn of the head carries the forward normal a quarter turn.
    float turned[kDistortionConstantsPerPlane];
    WritePlaneConstants(quad, RenderRotationDelta({}, quarterYaw), kEyeSignLeft, turned);
    EXPECT_NEAR(turned[0] * turned[0] + turned[2] * turned[2],
                quad.normal[0] * quad.normal[0] + quad.normal[2] * quad.normal[2], 1e-5);
    EXPECT_NEAR(std::fabs(turned[0]), std::fabs(quad.normal[2]), 1e-5);
}

// An update uploads only a pose newer than the one used last; the stamp of what a frame
// latched reaches the scan-out record of the frame that showed it.
TEST_F(LateLatchingTest, OnlyNewerPosesAreUploadedAndTheLatchedStampReachesTheRecord) {
    ScriptedHead head;
    VrDirectModeLateLatcher latcher(*configuration_, head.Source());
    ASSERT_TRUE(latcher.Init(false, false));
    struct Step {
        uint64_t timestamp;   // of the newest head pose
        double renderStamp;   // of the frame's render poses
        uint64_t uploads;
    };
    // A new frame needs its own deltas even when the head pose is not newer.
    for (const Step& step : {Step{5, 0, 1}, Step{5, 0, 1}, Step{4, 0, 1}, Step{9, 0, 2}, Step{9, 3, 3}, Step{9, 3, 3}}) {
        head.timestamp = step.timestamp;
        pose_.timestamp = step.renderStamp;
        latcher.Update(pose_, pose_, 0, quads_);
        EXPECT_EQ(latcher.Uploads(), step.uploads) << step.timestamp << " " << step.renderStamp;
    }
    EXPECT_EQ(latcher.LastPoseTimestamp(), 9u);
    {
        std::lock_guard<framework::RendererMutex> lock(renderer_->Mutex());
        latcher.SetDisplayIndex(kDisplayIndexRight);
        ASSERT_TRUE(latcher.BeginLatch());
        configuration_->Present(kDisplayIndexRight, 2, 0);
    }
    ASSERT_TRUE(configuration_->WaitForEvent(kDisplayEventPresent, kDisplayIndexRight, kWaitMs));
    bool found = false;
    for (const framework::ScanoutEntry& e : driver_->ScanoutRecord(2))
        if (e.flipped) found = e.latchedPoseStamp == 9;
    EXPECT_TRUE(found);
}

// Destroying the latcher returns at once whether its worker sleeps or spins.
TEST_F(LateLatchingTest, DestroyingTheLatcherStopsItsWorker) {
    ScriptedHead head;
    { VrDirectModeLateLatcher idle(*configuration_, head.Source()); }
    {
        VrDirectModeLateLatcher busy(*configuration_, head.Source());
        ASSERT_TRUE(busy.Init(false, false));
        busy.Prepare(pose_, pose_, 16, quads_);
        while (head.reads.load() < 3) std::this_thread::yield();
        EXPECT_TRUE(busy.Active());
        busy.Stop();
        EXPECT_FALSE(busy.Active());
    }
    SUCCEED();
}

// The latcher's worker keeps writing while frames latch and draw: every frame reads one
// complete set of constants (all its floats from the same update).
TEST_F(LateLatchingTest, AFrameNeverReadsATornSetOfConstants) {
    platform::LateLatchObject* latch = nullptr;
    const uint32_t sizes[] = {256};
    ASSERT_TRUE(configuration_->CreateLateLatchObject(0, sizes, 1));
    latch = configuration_->GetLateLatchObject(0);
    ASSERT_NE(latch, nullptr);
    std::atomic<bool> done{false};
    float first[64];
    std::fill(std::begin(first), std::end(first), 1.0f);
    latch->Update(first, 0, sizeof first, 0);  // so that even the first frame has a whole set
    std::thread writer([&] {
        float values[64];
        for (float k = 2; !done.load(); k += 1) {
            for (float& v : values) v = k;
            latch->Update(values, 0, sizeof values, 0);
        }
    });
    // Green where all 64 floats agree, red where any differs.
    const uint32_t shader = renderer_->CreateShader(framework::testing::kFullScreenVertexShader, R"(#version 450 core
layout(std140) uniform Latched { vec4 values[16]; };
out vec4 result;
void main() {
    bool same = values[0].x > 0.0;
    for (int i = 0; i < 16; ++i) same = same && all(equal(values[i], vec4(values[0].x)));
    result = same ? vec4(0, 1, 0, 1) : vec4(1, 0, 0, 1);
})");
    ASSERT_NE(shader, framework::kInvalidId);
    const uint32_t target = configuration_->RenderTarget(0, 0);
    constexpr int kFrames = 12;
    int torn = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        std::lock_guard<framework::RendererMutex> lock(renderer_->Mutex());
        ASSERT_TRUE(latch->BindToShader(shader, "Latched", 0));
        ASSERT_EQ(latch->Begin(), platform::kDisplayOk);
        renderer_->BindRenderTarget(target);
        renderer_->SetShader(shader);
        renderer_->SetVertexBuffer(framework::kInvalidId, framework::kInvalidId);
        renderer_->Draw(3);
        renderer_->UnbindRenderTarget();
        for (const Rgba& pixel : Read(target, kWidth, kHeight)) torn += pixel[1] != 255;
    }
    done = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}

class CountingFrames : public ScheduledFrames {
public:
    void ReleaseFrame() override { ++releases; }
    uint32_t TakeLatestFrame(FrameRecord* frame) override {
        if (frame) frame->frameNumber = latest;
        return latest;
    }
    uint32_t latest = 1;
    int releases = 0;
};

// What the scheduler reports to the profiler.
class SchedulerReports : public CompositorProfiler {
public:
    void BeginCompositorFrame() override {}
    void RecordCompositorTimestamp(uint32_t) override {}
    void SetCompositorValue(uint32_t, uint64_t) override {}
    void SetWarpMiss(uint32_t) override {}
    void SetLateSchedulingInterval(double waitMs) override { waits += waitMs >= 0.0; }
    void SetAppMiss(int32_t missed) override { appMisses += missed; }
    void SetFrameInterval(double) override {}
    void EndCompositorFrame() override {}
    int waits = 0;
    int appMisses = 0;
};

// A frame the application did not replace is counted every time, and logged at verbose 1.
TEST_F(LateLatchingTest, MissedClientFramesAreCountedAndLoggedByVerbosity) {
    test::LogCapture log;
    VrLateScheduler scheduler;
    ASSERT_TRUE(scheduler.InitSchedule(1000.0 / kRefreshHz + 0.7, kDisplayIndexLeft, *configuration_));
    EXPECT_EQ(scheduler.PeriodMs(), 10u);
    CountingFrames frames;
    SchedulerReports reports;
    scheduler.SetProfiler(&reports);
    struct Step {
        uint32_t submitted;  // latest frame index the application has finished
        int32_t verbose;
        uint64_t missed;     // missed frames counted after the wait
    };
    frames.latest = 1000;
    uint32_t frame = 0;
    scheduler.WaitForFrame(frames, *configuration_, nullptr, &frame, 0);
    const uint64_t base = scheduler.MissedClientFrames();
    for (const Step& step : {Step{1001, 1, 0}, Step{1001, 0, 1}, Step{1001, 1, 2}, Step{1002, 2, 2}}) {
        frames.latest = step.submitted;
        FrameRecord record;
        EXPECT_TRUE(scheduler.WaitForFrame(frames, *configuration_, &record, &frame, step.verbose));
        EXPECT_EQ(frame, step.submitted);
        EXPECT_EQ(record.frameNumber, step.submitted);
        EXPECT_EQ(scheduler.MissedClientFrames() - base, step.missed);
        scheduler.EndFrame(frames);
    }
    const std::string all = test::LogCapture::All();
    size_t count = 0;
    for (size_t at = all.find("!!Client missed frame!!"); at != std::string::npos;
         at = all.find("!!Client missed frame!!", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);  // the miss at verbose 0 was counted silently
    EXPECT_TRUE(test::LogCapture::Has("Late Scheduler", "waitDelta "));
    EXPECT_EQ(frames.releases, 9);
    EXPECT_EQ(reports.appMisses, 2);
    EXPECT_EQ(reports.waits, 5);
}

}  // namespace
}  // namespace qarnix::display_test
