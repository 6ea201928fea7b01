// Extended mode on a private X server whose screen is split into monitors: each configured
// monitor of the exact resolution gets a borderless window at its place showing what was drawn.
#include "framework/renderer.h"
#include "framework/window.h"
#include "rendering/vr_extended_configuration.h"
#include "tests/display/display_fixture.h"
#include "tests/display/x11_monitors.h"
#include "tests/framework/x11_pixel.h"
#include "tests/support/xvfb_server.h"

namespace qarnix::display_test {
namespace {

// 100 attempts 50 ms apart bound the wait for the server at about five seconds.
constexpr int kConnectAttempts = 100;
constexpr useconds_t kRetryUs = 50'000;

TEST(ExtendedConfiguration, WindowsCoverTheConfiguredMonitorsOfTheExactResolution) {
    // The Xvfb screen is 64 by 8 pixels at depth 24. If Xvfb cannot be spawned the test is
    // skipped; if it spawns but does not start, the test fails.
    test::XvfbServer server("64x8x24");
    if (!server.Spawned()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(framework::testing::X11ServerAccepts(kConnectAttempts));
    // Monitors 1 and 2 are headset panels; monitor 3 has the wrong width.
    const MonitorRect monitors[] = {{0, 0, 16, 8}, {16, 0, 16, 8}, {32, 0, 12, 8}};
    // The three monitors span 16 + 16 + 12 = 44 of the 64 columns.
    ASSERT_TRUE(AddMonitors(monitors, 3));
    ReportCollector collector;
    // The collector receives log output, so a set-up failure can be shown in the assertion message
    // and its exact text checked.
    framework::SetLogSink(&collector);
    framework::RendererOptions options;
    // Presenting to windows puts the drawn image where its pixels can be read back from X.
    options.presentToWindows = true;
    std::unique_ptr<framework::Renderer> renderer;
    // Creation is retried until it returns a renderer or the attempts run out.
    for (int attempt = 0; attempt < kConnectAttempts && !renderer; ++attempt) {
        renderer = framework::Renderer::Create(options);
        if (!renderer) usleep(kRetryUs);
    }
    ASSERT_NE(renderer, nullptr);
    {
        // The configuration is 16x8 at 60 Hz with monitor 1 as the left display and monitor 2 as
        // the right.
        VrExtendedConfiguration configuration(*renderer, {kWidth, kHeight, 60, 1, 2, 0});
        ASSERT_TRUE(configuration.IsValid()) << (collector.reports.empty() ? "" : collector.reports.front().second);
        const struct {
            uint32_t index;
            int x;
            float colour[4];
            uint32_t pixel;
        } displays[] = {{0, 0, {1, 0, 0, 1}, 0xFF0000}, {1, 16, {0, 0, 1, 1}, 0x0000FF}};
        for (const auto& d : displays) {
            framework::Window* window = configuration.DisplayWindow(d.index);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->Width(), kWidth);
            EXPECT_EQ(window->Height(), kHeight);
            int x = -1, y = -1;
            ASSERT_TRUE(WindowPosition(window->NativeWindow(), &x, &y));
            EXPECT_EQ(x, d.x);
            EXPECT_EQ(y, 0);
            ASSERT_TRUE(renderer->ClearRenderTarget(configuration.RenderTarget(d.index, 0), d.colour));
            configuration.Present(d.index, 0, 0);
        }
        // After both presents, a zero-timeout wait for a present on display 0 must succeed.
        EXPECT_TRUE(configuration.WaitForEvent(kDisplayEventPresent, 0, 0));
        for (const auto& d : displays) {
            framework::Window* window = configuration.DisplayWindow(d.index);
            // The pixel at (3, 3) of each window must hold that window's clear colour.
            EXPECT_EQ(framework::testing::ReadX11WindowPixel(window->NativeWindow(), kWidth, kHeight, 3, 3), d.pixel);
        }
    }
    {
        // The right identifier at another resolution is not used.
        collector.reports.clear();
        // Monitor 3 is only 12 columns wide, so the left display still gets a surface while the
        // right one gets none and is reported.
        VrExtendedConfiguration configuration(*renderer, {kWidth, kHeight, 60, 1, 3, 0});
        EXPECT_TRUE(configuration.HasSurface(0));
        EXPECT_FALSE(configuration.HasSurface(1));
        ASSERT_FALSE(collector.reports.empty());
        EXPECT_EQ(collector.reports.front().second, "No desktop display 3 of 16x8 found for the headset; extended mode needs it.");
    }
    renderer.reset();
    framework::SetLogSink(nullptr);
}

}  // namespace
}  // namespace qarnix::display_test
