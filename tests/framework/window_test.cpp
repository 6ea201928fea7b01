// Windows on a private X server (Xvfb started by the test): a presented render target is
// what the window shows, read back through the X server.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/window.h"
#include "tests/framework/renderer_fixture.h"
#include "tests/framework/x11_pixel.h"
#include "tests/support/xvfb_server.h"

namespace qarnix::framework::testing {
namespace {

// 100 attempts at 50 ms each give a fresh server up to 5 s.
constexpr int kConnectAttempts = 100;
constexpr useconds_t kRetryUs = 50'000;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<test::XvfbServer>("320x240x24");
        // The test is skipped when Xvfb cannot be spawned at all; it fails when Xvfb is spawned
        // but does not start.
        if (!server_->Spawned()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(server_->Started()) << "Xvfb did not start";
        ASSERT_TRUE(X11ServerAccepts(kConnectAttempts)) << "Xvfb " << std::getenv("DISPLAY") << " refuses clients";
        // The sink is installed before the renderer exists, so reports from creation and from the
        // tests land in collector_.
        SetLogSink(&collector_);
        RendererOptions options;
        options.presentToWindows = true;
        // A fresh server can still turn the driver's own connection away for a moment.
        for (int attempt = 0; attempt < kConnectAttempts && !renderer_; ++attempt) {
            renderer_ = Renderer::Create(options);
            if (!renderer_) usleep(kRetryUs);
        }
        ASSERT_NE(renderer_, nullptr);
    }
    // The renderer goes first while its X server still runs; the sink is cleared before collector_
    // is destroyed.
    void TearDown() override {
        renderer_.reset();
        SetLogSink(nullptr);
        server_.reset();
    }

    uint32_t WindowPixel(const framework::Window& window, int x, int y) {
        return ReadX11WindowPixel(window.NativeWindow(), window.Width(), window.Height(), x, y);
    }

    std::unique_ptr<test::XvfbServer> server_;
    ReportCollector collector_;
    std::unique_ptr<Renderer> renderer_;
};

TEST_F(WindowTest, PresentedTargetFillsTheWindowAndShowHideToggleIt) {
    framework::WindowDesc desc;
    desc.title = "Qarnix";
    desc.width = 64;
    desc.height = 32;
    auto window = framework::Window::Create(*renderer_, desc);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Visible());
    window->Show();
    EXPECT_TRUE(window->Visible());
    TextureDesc target;
    target.width = 32;  // presented scaled up
    target.height = 16;
    target.renderTarget = true;
    const uint32_t id = renderer_->CreateTexture(target);
    const struct {
        float color[4];
        uint32_t pixel;
    } frames[] = {{{0, 1, 0, 1}, 0x00FF00}, {{1, 0, 0, 1}, 0xFF0000}};
    for (const auto& frame : frames) {
        ASSERT_TRUE(renderer_->ClearRenderTarget(id, frame.color));
        ASSERT_TRUE(window->Present(id, false));
        // Two opposite corners and the centre of the 64×32 window, showing that the scaled 32×16
        // target fills all of it.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 31}, std::pair{32, 16}})
            EXPECT_EQ(WindowPixel(*window, x, y), frame.pixel) << x << "," << y;
    }
    // Headless drawing keeps working after presenting.
    EXPECT_TRUE(renderer_->ClearRenderTarget(id, frames[0].color));
    // An invalid target id is refused without presenting.
    EXPECT_FALSE(window->Present(kInvalidId, false));
    window->Hide();
    EXPECT_FALSE(window->Visible());
}

TEST_F(WindowTest, HeadlessRendererMakesNoWindows) {
    // Created without presentToWindows, unlike the fixture's renderer.
    auto headless = Renderer::Create();
    ASSERT_NE(headless, nullptr);
    framework::WindowDesc desc;
    desc.width = desc.height = 16;
    EXPECT_EQ(framework::Window::Create(*headless, desc), nullptr);
    ASSERT_FALSE(collector_.reports.empty());
    // The refusal is reported, and the test checks the exact message text.
    EXPECT_EQ(collector_.reports.back().second, "The renderer was not made for windows.");
}

}  // namespace
}  // namespace qarnix::framework::testing
