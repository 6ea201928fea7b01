// The direct compositors on the simulated headset displays: master display, frames shown
// as the reference says, RunFrame released once per frame, the render thread stopping, and
// the construction failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "framework/simulated_display_driver.h"
#include "rendering/compositor/compositor_texts.h"
#include "rendering/compositor/dd_dual_proj_compositor_direct.h"
#include "rendering/compositor/dd_single_proj_compositor_direct.h"
#include "rendering/compositor/td_dual_proj_compositor_direct.h"
#include "rendering/compositor/td_single_proj_compositor_direct.h"
#include "rendering/vr_direct_configuration.h"
#include "tests/compositor/compositor_fixture.h"

namespace qarnix::testing {
namespace {

using framework::SimulatedDisplayDriver;
using framework::SimulatedDisplaySpec;

// Number of RunFrame calls in each reference run; after the compositor is destroyed the profiler
// must report at least this many ended frames.
constexpr int kFrames = 3;

class DirectCompositorTest : public ::testing::Test {
protected:
    // The tests hand these shared mesh buffers to the compositors, so an empty index buffer fails
    // every test up front.
    void SetUp() override { ASSERT_GT(Gl().buffers.indexCount, 0u); }

    // Builds a direct compositor of the given type on simulated displays, runs kFrames frames and
    // destroys it, then compares what each display last scanned out with a reference rendered from
    // the compositor's projection quads and the known images; a null masterLine skips the master
    // log check.
    template <typename Compositor>
    void ShowsTheReference(std::vector<SimulatedDisplaySpec> specs, DisplayConfiguration displays,
                           const char* masterLine) {
        LogLines log;
        CountingProfiler profiler;
        LayoutRecords records;
        SimulatedDisplayDriver driver(specs);
        // Past scanouts are retained so that the last shown frame can still be read after the
        // render thread has stopped.
        driver.SetRetainedScanouts(4);
        VrDirectConfiguration configuration(*Gl().renderer, displays, driver);
        ASSERT_TRUE(configuration.IsValid());
        auto compositor = std::make_unique<Compositor>(ContextFor(&configuration, records, &profiler), 63.5f);
        ASSERT_TRUE(compositor->IsOperational()) << log.All();
        KnownFrames frames(records.parameters, kEyeWidth, kEyeHeight);
        HandOver(*compositor, &frames.frames, &Gl().buffers);
        ProjectionQuad quads[kMaxViews];
        // The quads are copied here because the compositor is destroyed before the reference is
        // rendered from them.
        std::copy_n(compositor->ProjectionQuads(), kMaxViews, quads);
        for (int i = 0; i < kFrames; ++i) {
            compositor->RunFrame();
            // Released once per finished frame, never ahead of the render thread.
            EXPECT_GE(profiler.ended.load(), i + 1);
        }
        compositor.reset();  // stops and joins the render thread
        EXPECT_GE(profiler.ended.load(), kFrames);
        // The profiler's frame interval must be one refresh period, 1000 / kRefreshHz
        // milliseconds, within 0.01 ms.
        EXPECT_NEAR(profiler.intervalMs.load(), 1000.0 / kRefreshHz, 0.01);
        if (masterLine) {
            EXPECT_TRUE(log.Has(masterLine)) << log.All();
        }

        // A non-zero singleSurfaceDisplayId puts both eyes on one surface twice as wide as a
        // panel, so only that display is checked; otherwise each eye's own display is checked.
        const bool oneSurface = displays.singleSurfaceDisplayId != 0;
        for (uint32_t eye = 0; eye < (oneSurface ? 1u : 2u); ++eye) {
            const uint32_t identifier = oneSurface ? displays.singleSurfaceDisplayId : displays.Identifier(eye);
            const uint32_t width = oneSurface ? 2 * kPanelWidth : kPanelWidth;
            const auto shown = LastShown(driver, identifier);
            // Four bytes per pixel; an empty result means the display never flipped a frame.
            ASSERT_EQ(shown.size(), size_t(width) * kPanelHeight * 4) << "display " << identifier << " showed nothing";
            // Dual layouts have two projection planes per eye, and the reference needs this to
            // place the views.
            const bool dual = records.parameters.projectionPlanesPerEye == 2;
            const auto reference = RenderReference(ReferenceFor(quads, frames.images, width, dual, oneSurface, eye));
            // More than half of reference.size() must match within a tolerance of 2.
            EXPECT_GT(ExpectMatchesReference(shown, reference, width, 2.0, "display " + std::to_string(identifier)),
                      reference.size() / 2);
        }
    }
};

TEST_F(DirectCompositorTest, DualTwoDisplaysRightLaggingIsMaster) {
    // With the default TwoPanels specs the compositor must pick the right display as master.
    ShowsTheReference<DD_DualProjCompositorDirect>(TwoPanels(), kPanels, "Using right display as master");
}

TEST_F(DirectCompositorTest, SingleTwoDisplaysLeftLaggingIsMaster) {
    auto specs = TwoPanels(0);
    // Delaying the left panel's phase by 3 ms makes it the lagging panel, so it must be chosen as
    // master.
    specs[0].phaseOffsetNs = 3'000'000;
    ShowsTheReference<DD_SingleProjCompositorDirect>(specs, kPanels, "Using left display as master");
}

TEST_F(DirectCompositorTest, OneSurfaceDrawsBothHalves) {
    // Each one-surface compositor gets its own run; no master line is checked.
    ShowsTheReference<TD_DualProjCompositorDirect>(OneSurfaceSpec(), kOneSurfacePanel, nullptr);
    ShowsTheReference<TD_SingleProjCompositorDirect>(OneSurfaceSpec(), kOneSurfacePanel, nullptr);
}

TEST_F(DirectCompositorTest, RunFrameWaitsForTheMeshAndTheThreadStopsWhileIdle) {
    LogLines log;
    LayoutRecords records;
    SimulatedDisplayDriver driver(TwoPanels(0));
    VrDirectConfiguration configuration(*Gl().renderer, kPanels, driver);
    auto compositor = std::make_unique<DD_DualProjCompositorDirect>(ContextFor(&configuration, records, nullptr), 63.5f);
    KnownFrames frames(records.parameters, kEyeWidth, kEyeHeight);
    HandOver(*compositor, &frames.frames, nullptr);

    // Without mesh buffers nothing is drawn: RunFrame returns only after they came.
    std::atomic<bool> meshGiven{false}, returnedBeforeMesh{false};
    // RunFrame runs on another thread and must block until the mesh arrives; if it returned early,
    // meshGiven would still be false.
    std::thread application([&] {
        compositor->RunFrame();
        returnedBeforeMesh = !meshGiven.load();
    });
    // The flag is set before the hand-over, so a RunFrame woken by the hand-over always reads it
    // as true.
    meshGiven = true;
    HandOver(*compositor, &frames.frames, &Gl().buffers);
    application.join();
    EXPECT_FALSE(returnedBeforeMesh.load());

    // Without mesh buffers the thread idles; destruction wakes it and joins it.
    HandOver(*compositor, &frames.frames, nullptr);
    compositor.reset();
}

TEST_F(DirectCompositorTest, FailedConstructionNeverDraws) {
    struct Case {
        const char* name;
        bool extendedMode;
        const char* message;
    };
    // Each case breaks construction in its own way and must log its message under the
    // DD_DualProj_Compositor prefix.
    for (const Case& c : {Case{"extended configuration", true, kMsgNotDirectMode},
                          Case{"late-latch objects refused", false, kMsgLateLatcherFailed}}) {
        LogLines log;
        LayoutRecords records;
        SimulatedDisplayDriver driver(TwoPanels(0));
        const DisplayConfiguration& displays = kPanels;
        std::unique_ptr<VrConfiguration> configuration;
        if (c.extendedMode) {
            configuration = std::make_unique<TargetConfiguration>(*Gl().renderer, displays, kDisplayModeExtended);
        } else {
            configuration = std::make_unique<VrDirectConfiguration>(*Gl().renderer, displays, driver);
            // The fault is injected after the configuration is constructed, so it hits the
            // late-latch creation calls that follow.
            driver.InjectFault(framework::DisplayOperation::CreateLateLatchObject, platform::kDisplayError);
        }
        DD_DualProjCompositorDirect compositor(ContextFor(configuration.get(), records, nullptr), 63.5f);
        EXPECT_FALSE(compositor.IsOperational()) << c.name;
        EXPECT_TRUE(log.Has(std::string("DD_DualProj_Compositor: ") + c.message)) << c.name << "\n" << log.All();
        // Even when it is given mesh buffers, a compositor that failed to construct must not block
        // in RunFrame.
        HandOver(compositor, nullptr, &Gl().buffers);
        compositor.RunFrame();  // returns at once: nothing will ever be drawn
    }
}

}  // namespace
}  // namespace qarnix::testing
