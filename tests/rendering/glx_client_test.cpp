// An application that renders with a GLX context (on a private Xvfb server) submits its
// texture: the copy goes through memory, the texels arrive unchanged, and the application's
// context is current again afterwards.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/renderer.h"
#include "rendering/client_texture_interop.h"
#include "rendering/frame_resources.h"
#include "tests/rendering/client_gl.h"

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include <epoxy/glx.h>

extern char** environ;

namespace qarnix {
namespace {

constexpr int kServerStartMs = 10000;  // bound on waiting for the X server to announce itself
constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;

class GlxClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "64x64x24", nullptr};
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
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, kServerStartMs) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = XOpenDisplay((":" + number).c_str());
        ASSERT_NE(display_, nullptr);
        const int configAttributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, 0};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display_, DefaultScreen(display_), configAttributes, &count);
        ASSERT_TRUE(configs != nullptr && count > 0);
        const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                                         GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
        context_ = glXCreateContextAttribsARB(display_, configs[0], nullptr, True, contextAttributes);
        const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 4, GLX_PBUFFER_HEIGHT, 4, 0};
        pbuffer_ = glXCreatePbuffer(display_, configs[0], pbufferAttributes);
        XFree(configs);
        ASSERT_NE(context_, nullptr);
        // The runtime's objects are made while no GLX context is current on the thread.
        renderer_ = framework::Renderer::Create();
        ASSERT_NE(renderer_, nullptr);
        interop_ = std::make_unique<ClientTextureInterop>(renderer_.get(), nullptr);
        frames_ = std::make_unique<FrameResources>(renderer_.get(), *interop_);
        ASSERT_TRUE(frames_->Reset({kWidth, kHeight, kWidth, kHeight, 1}));
        ASSERT_TRUE(glXMakeContextCurrent(display_, pbuffer_, pbuffer_, context_));
    }
    void TearDown() override {
        if (display_ != nullptr) {
            glXMakeContextCurrent(display_, 0, 0, nullptr);
            if (context_ != nullptr) glXDestroyContext(display_, context_);
            if (pbuffer_ != 0) glXDestroyPbuffer(display_, pbuffer_);
        }
        frames_.reset();
        interop_.reset();
        renderer_.reset();
        if (display_ != nullptr) XCloseDisplay(display_);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    pid_t server_ = -1;
    Display* display_ = nullptr;
    GLXContext context_ = nullptr;
    GLXPbuffer pbuffer_ = 0;
    std::unique_ptr<framework::Renderer> renderer_;
    std::unique_ptr<ClientTextureInterop> interop_;
    std::unique_ptr<FrameResources> frames_;
};

TEST_F(GlxClientTest, TexturesOfAGlxContextAreCopiedThroughMemory) {
    std::vector<test::Texel> texels(size_t{kWidth} * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) texels[size_t{y} * kWidth + x] = test::PatternTexel(x, y, 3);
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, kWidth, kHeight);
    glTextureSubImage2D(texture, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    ClientTexture descriptor{texture};
    FrameSubmission submission;
    submission.textures[0] = &descriptor;
    ASSERT_EQ(frames_->SubmitEyeTextures(submission), VRRenderingError_None);
    EXPECT_EQ(glXGetCurrentContext(), context_);  // the application's context is back
    glDeleteTextures(1, &texture);

    glXMakeContextCurrent(display_, 0, 0, nullptr);
    FrameRecord frame;
    frames_->CopyLatest(&frame, nullptr);
    std::vector<test::Texel> copied(texels.size());
    ASSERT_TRUE(renderer_->ReadTexture(frame.views[0].textureId, copied.data(), copied.size() * 4,
                                       framework::RowOrder::Storage));
    EXPECT_EQ(copied, texels);
}

}  // namespace
}  // namespace qarnix
