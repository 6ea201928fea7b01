// Faults around the direct compositors, on the simulated headset displays with real GL
// rendering read back from their scan-out: a display that stops delivering vertical blanks
// (the waits time out with their texts, RunFrame and the compositor's destruction return,
// frames flow again when it resumes; also under beam racing), and an application that stops
// submitting, submits again, and ends its thread while its last frame is still the latest
// (the displays keep showing it, the missed frames are counted and logged).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/simulated_display_driver.h"
#include "rendering/compositor/dd_dual_proj_compositor_beam_racing.h"
#include "rendering/compositor/dd_dual_proj_compositor_direct.h"
#include "rendering/vr_direct_configuration.h"
#include "tests/compositor/compositor_fixture.h"
#include "tests/rendering/client_gl.h"

namespace qarnix::testing {
namespace {

using framework::ScanoutEntry;

constexpr const char* kNotificationTimeout = "Timeout waiting for periodic frame notification event.";
constexpr const char* kPresentTimeout = "Timeout waiting for Present event.";
constexpr const char* kMissedFrame = "Late Scheduler: !!Client missed frame!!";

// A compositor on two simulated panels (the right one, lagging, is the master): the direct
// one unless the test makes another.
struct DirectRig : DirectPanels {
    using Make = std::function<std::unique_ptr<VRRenderingCompositor>(const CompositorContext&)>;
    explicit DirectRig(const Make& make = MakeDirect, uint32_t scanBands = 0) : DirectPanels(kRetained, scanBands) {
        compositor = make(context);
        EXPECT_TRUE(compositor->IsOperational()) << log.All();
        compositor->SetVerboseLog(1);
        std::copy_n(compositor->ProjectionQuads(), kMaxViews, quads);
    }
    static std::unique_ptr<VRRenderingCompositor> MakeDirect(const CompositorContext& context) {
        return std::make_unique<DD_DualProjCompositorDirect>(context, 63.5f);
    }

    // The compositor keeps presenting while the test reads what was shown: copies of a few
    // frames more, and a second look should the one found be gone meanwhile.
    static constexpr uint32_t kRetained = 16;
    std::vector<uint8_t> Shown(uint32_t identifier) {
        std::vector<uint8_t> shown;
        for (int attempt = 0; attempt < 5 && shown.empty(); ++attempt) shown = LastShown(driver, identifier);
        return shown;
    }

    // What both displays showed last matches the reference of the views' images.
    void ExpectShowing(const CpuImage* images, const std::string& what) {
        for (uint32_t eye = 0; eye < 2; ++eye) {
            const uint32_t identifier = eye == 0 ? kLeft : kRight;
            // The last present flips at the display's next vertical blank, which a loaded
            // machine may not have reached yet when the compositor's frame returns.
            for (int i = 0; i < 200 && ShownSequence(identifier) < driver.PresentCount(identifier); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto shown = Shown(identifier);
            ASSERT_EQ(shown.size(), size_t(kPanelWidth) * kPanelHeight * 4) << what << ": display " << identifier;
            const auto reference = RenderReference(ReferenceFor(quads, images, kPanelWidth, true, false, eye));
            EXPECT_GT(ExpectMatchesReference(shown, reference, kPanelWidth, 2.0,
                                             what + ": display " + std::to_string(identifier)),
                      reference.size() / 2);
        }
    }

    // The present sequence of the frame a display showed last (0: none).
    uint64_t ShownSequence(uint32_t identifier) {
        const auto record = driver.ScanoutRecord(identifier);
        const ScanoutEntry* last = LastShownEntry(record);
        return last ? last->presentSequence : 0;
    }

    std::unique_ptr<VRRenderingCompositor> compositor;
    ProjectionQuad quads[kMaxViews];
};

// A frame submitted before this returns is on both displays: a RunFrame may end a frame that
// took its slot before the submission, or one that finished before the call.
void RunFramesPastASubmission(VRRenderingCompositor& compositor) {
    for (int i = 0; i < 3; ++i) compositor.RunFrame();
}

// Polls the log (the render thread writes it) until a line has appeared `count` times.
void AwaitLines(const LogLines& log, const char* text, size_t count) {
    while (log.Count(text) < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class CompositorFaultTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(Gl().buffers.indexCount, 0u); }
};

TEST_F(CompositorFaultTest, AStoppedDisplayTimesOutAndItsFramesFlowAgainWhenItResumes) {
    DirectRig rig;
    KnownFrames frames(rig.records.parameters, kEyeWidth, kEyeHeight);
    HandOver(*rig.compositor, &frames.frames, &Gl().buffers);
    rig.compositor->RunFrame();
    rig.compositor->RunFrame();

    // The master stops: its notification and its present time out, the frame still finishes.
    rig.driver.StopDisplay(kRight);
    const uint64_t shownBeforeStop = rig.ShownSequence(kRight);
    const int finishedBeforeStop = rig.profiler.ended.load();
    // The third frame begins after the stop whatever the first two were.
    RunFramesPastASubmission(*rig.compositor);
    EXPECT_GE(rig.profiler.ended.load(), finishedBeforeStop + 2);
    // Which wait times out first depends on the signals the display gave before it stopped.
    EXPECT_TRUE(rig.log.Has("Internal: VrDirectConfiguration::WaitForEvent: Timeout waiting for")) << rig.log.All();
    EXPECT_EQ(rig.ShownSequence(kRight), shownBeforeStop) << "a stopped display flips nothing";

    // Resumed: the frames flow again, each shown at the vertical blank after its present. The
    // render thread presents again only once the previous present was shown, so the display
    // is never more than one present behind, whatever was queued while it stood still.
    rig.driver.StartDisplay(kRight);
    const size_t timeoutsAtResume = rig.log.Count(kNotificationTimeout) + rig.log.Count(kPresentTimeout);
    for (int i = 0; i < 3; ++i) rig.compositor->RunFrame();
    const uint64_t presents = rig.driver.PresentCount(kRight);
    EXPECT_GT(rig.ShownSequence(kRight), shownBeforeStop);
    EXPECT_GE(rig.ShownSequence(kRight) + 1, presents) << "presents queued while stopped delay the frames";
    rig.ExpectShowing(frames.images, "after the resume");
    // Late frames of the resumed display may still time out once; the flow then holds.
    EXPECT_LE(rig.log.Count(kNotificationTimeout) + rig.log.Count(kPresentTimeout), timeoutsAtResume + 1)
        << rig.log.All();

    // Both stop; the compositor is destroyed while its thread waits for them. The wait in
    // progress may still time out, but no further wait begins.
    rig.driver.StopDisplay(kLeft);
    rig.driver.StopDisplay(kRight);
    const size_t timeouts = rig.log.Count(kNotificationTimeout) + rig.log.Count(kPresentTimeout);
    AwaitLines(rig.log, kNotificationTimeout, rig.log.Count(kNotificationTimeout) + 1);
    const size_t timeoutsAtDestruction = rig.log.Count(kNotificationTimeout) + rig.log.Count(kPresentTimeout);
    EXPECT_GT(timeoutsAtDestruction, timeouts);
    rig.compositor.reset();
    EXPECT_LE(rig.log.Count(kNotificationTimeout) + rig.log.Count(kPresentTimeout), timeoutsAtDestruction + 1)
        << rig.log.All();
    // Both waits have told of their time-outs in their own words.
    EXPECT_TRUE(rig.log.Has(std::string("Internal: VrDirectConfiguration::WaitForEvent: ") + kNotificationTimeout))
        << rig.log.All();
    EXPECT_TRUE(rig.log.Has(std::string("Internal: VrDirectConfiguration::WaitForEvent: ") + kPresentTimeout))
        << rig.log.All();
}

// Beam racing: each display thread waits for the other a bounded time, so a stopped display
// slows the frames to those waits but stops none, the other display goes on showing them,
// both show them again once it resumes, and destruction returns while both stand still.
TEST_F(CompositorFaultTest, BeamRacingGoesOnPastAStoppedDisplay) {
    constexpr int32_t kSlices = 2, kChunks = 2;
    DirectRig rig(
        [](const CompositorContext& context) -> std::unique_ptr<VRRenderingCompositor> {
            return std::make_unique<DD_DualProjCompositorBeamRacing>(context, 63.5f,
                                                                     BeamRacingSettings{kSlices, kChunks, 1});
        },
        kSlices * kChunks);
    KnownFrames frames(rig.records.parameters, kEyeWidth, kEyeHeight);
    HandOver(*rig.compositor, &frames.frames, &Gl().buffers);
    RunFramesPastASubmission(*rig.compositor);
    rig.ExpectShowing(frames.images, "before the stop");

    // The right display stops; the left one synchronizes and keeps presenting.
    rig.driver.StopDisplay(kRight);
    const uint64_t rightShownBeforeStop = rig.ShownSequence(kRight);
    const uint64_t leftShownBeforeStop = rig.ShownSequence(kLeft);
    const int finishedBeforeStop = rig.profiler.ended.load();
    RunFramesPastASubmission(*rig.compositor);
    EXPECT_GE(rig.profiler.ended.load(), finishedBeforeStop + 2);
    EXPECT_TRUE(rig.log.Has(kNotificationTimeout)) << rig.log.All();
    EXPECT_EQ(rig.ShownSequence(kRight), rightShownBeforeStop) << "a stopped display flips nothing";
    EXPECT_GT(rig.ShownSequence(kLeft), leftShownBeforeStop) << "the running display stood still too";

    rig.driver.StartDisplay(kRight);
    RunFramesPastASubmission(*rig.compositor);
    EXPECT_GT(rig.ShownSequence(kRight), rightShownBeforeStop);
    rig.ExpectShowing(frames.images, "after the resume");

    // Both stop: each display thread may finish the wait it is in, and begins no other.
    rig.driver.StopDisplay(kLeft);
    rig.driver.StopDisplay(kRight);
    AwaitLines(rig.log, kNotificationTimeout, rig.log.Count(kNotificationTimeout) + 1);
    const size_t timeoutsAtDestruction = rig.log.Count(kNotificationTimeout);
    rig.compositor.reset();
    EXPECT_LE(rig.log.Count(kNotificationTimeout), timeoutsAtDestruction + 2) << rig.log.All();
    EXPECT_FALSE(rig.log.Has("GLERROR")) << rig.log.All();
}

// An application thread with its own GL context, driven step by step by the test: each step
// submits one frame of uniform colour to every view, or ends the thread (its context with it).
class ClientThread {
public:
    explicit ClientThread(FrameResources& frames) : frames_(frames), thread_([this] { Run(); }) {}
    ~ClientThread() { End(); }

    // Submits a frame of this colour on the client's thread; its result.
    uint32_t Submit(const std::array<uint8_t, 3>& rgb) { return Step(Command{true, rgb}); }
    void End() {
        if (!thread_.joinable()) return;
        Step(Command{false, {}});
        thread_.join();
    }

private:
    struct Command {
        bool submit;
        std::array<uint8_t, 3> rgb;
    };
    uint32_t Step(const Command& command) {
        std::unique_lock lock(mutex_);
        command_ = command;
        pending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !pending_; });
        return result_;
    }
    void Run() {
        test::ClientGl client;
        GLuint textures[kFrameViews] = {};
        ClientTexture descriptors[kFrameViews];
        for (uint32_t view = 0; view < kFrameViews; ++view) {
            textures[view] = client.PatternTexture(kEyeWidth, kEyeHeight, view);
            descriptors[view].handle = textures[view];
        }
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return pending_; });
            const Command command = command_;
            uint32_t result = 0;
            if (command.submit) {
                const float rgba[4] = {command.rgb[0] / 255.0f, command.rgb[1] / 255.0f, command.rgb[2] / 255.0f, 1.0f};
                FrameSubmission submission;
                for (uint32_t view = 0; view < kFrameViews; ++view) {
                    client.Clear(textures[view], rgba);
                    submission.textures[view] = &descriptors[view];
                }
                result = client.Current() ? frames_.SubmitEyeTextures(submission) : 0xFFFFFFFFu;
            }
            result_ = result;
            pending_ = false;
            changed_.notify_all();
            if (!command.submit) return;  // the context goes with the thread, its textures with it
        }
    }

    FrameResources& frames_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;
    Command command_{};
    uint32_t result_ = 0;
    std::thread thread_;
};

TEST_F(CompositorFaultTest, AClientThatStopsSubmittingKeepsItsLastFrameOnTheDisplays) {
    DirectRig rig;
    KnownFrames frames(rig.records.parameters, kEyeWidth, kEyeHeight);
    HandOver(*rig.compositor, &frames.frames, &Gl().buffers);
    auto uniform = [](const std::array<uint8_t, 3>& rgb, CpuImage* images) {
        for (uint32_t view = 0; view < kMaxViews; ++view)
            images[view] = UniformImage(kEyeWidth, kEyeHeight, rgb[0], rgb[1], rgb[2]);
    };
    const std::array<uint8_t, 3> first{200, 40, 90}, second{30, 160, 220};
    CpuImage firstImages[kMaxViews], secondImages[kMaxViews];
    uniform(first, firstImages);
    uniform(second, secondImages);

    ClientThread client(frames.frames);
    ASSERT_EQ(client.Submit(first), 0u);
    RunFramesPastASubmission(*rig.compositor);
    // No new frame: the displays keep the last one; each repeat is counted and logged.
    const int missesBefore = rig.profiler.appMisses.load();
    rig.compositor->RunFrame();
    rig.compositor->RunFrame();
    EXPECT_GE(rig.profiler.appMisses.load(), missesBefore + 2);
    EXPECT_TRUE(rig.log.Has(kMissedFrame)) << rig.log.All();
    rig.ExpectShowing(firstImages, "the last frame while the client is silent");

    // Submitting again: the new frame is shown.
    ASSERT_EQ(client.Submit(second), 0u);
    RunFramesPastASubmission(*rig.compositor);
    rig.ExpectShowing(secondImages, "the frame submitted after the pause");

    // The client's thread ends and its context is destroyed while its frame is the latest:
    // the runtime's copy stays on the displays.
    client.End();
    const int missesAtEnd = rig.profiler.appMisses.load();
    rig.compositor->RunFrame();
    rig.compositor->RunFrame();
    EXPECT_GT(rig.profiler.appMisses.load(), missesAtEnd);
    rig.ExpectShowing(secondImages, "the last frame of a client that ended");
    rig.compositor.reset();
    EXPECT_FALSE(rig.log.Has("GLERROR")) << rig.log.All();
}

}  // namespace
}  // namespace qarnix::testing
