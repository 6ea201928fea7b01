// Windows on a private X server (Xvfb started by the test): a presented render target is
// what the window shows, read back through the X server.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "framework/window.h"
#include "tests/framework/renderer_fixture.h"
#include "tests/framework/x11_pixel.h"

extern char** environ;

namespace qarnix::framework::testing {
namespace {

constexpr int kServerStartMs = 10000;  // bound on waiting for the X server to announce itself
constexpr int kConnectAttempts = 100;
constexpr useconds_t kRetryUs = 50'000;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            server_ = -1;
            GTEST_SKIP() << "no Xvfb";
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, kServerStartMs) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        ASSERT_TRUE(X11ServerAccepts(kConnectAttempts)) << "Xvfb :" << number << " refuses clients";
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
    void TearDown() override {
        renderer_.reset();
        SetLogSink(nullptr);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        unsetenv("DISPLAY");
    }

    uint32_t WindowPixel(const framework::Window& window, int x, int y) {
        return ReadX11WindowPixel(window.NativeWindow(), window.Width(), window.Height(), x, y);
    }

    pid_t server_ = -1;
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
        for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 31}, std::pair{32, 16}})
            EXPECT_EQ(WindowPixel(*window, x, y), frame.pixel) << x << "," << y;
    }
    // Headless drawing keeps working after presenting.
    EXPECT_TRUE(renderer_->ClearRenderTarget(id, frames[0].color));
    EXPECT_FALSE(window->Present(kInvalidId, false));
    window->Hide();
    EXPECT_FALSE(window->Visible());
}

TEST_F(WindowTest, HeadlessRendererMakesNoWindows) {
    auto headless = Renderer::Create();
    ASSERT_NE(headless, nullptr);
    framework::WindowDesc desc;
    desc.width = desc.height = 16;
    EXPECT_EQ(framework::Window::Create(*headless, desc), nullptr);
    ASSERT_FALSE(collector_.reports.empty());
    EXPECT_EQ(collector_.reports.back().second, "The renderer was not made for windows.");
}

}  // namespace
}  // namespace qarnix::framework::testing
