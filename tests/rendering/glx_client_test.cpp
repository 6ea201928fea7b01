// An application that renders with a GLX context (on a private Xvfb server) submits its
// texture: the copy goes through memory, the texels arrive unchanged, and the application's
// context is current again afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/renderer.h"
#include "rendering/client_texture_interop.h"
#include "rendering/frame_resources.h"
#include "tests/rendering/client_gl.h"
#include "tests/support/xvfb_server.h"

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include <epoxy/glx.h>

namespace qarnix {
namespace {

constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;

class GlxClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A 64 × 64, 24-bit Xvfb server. The test is skipped if it cannot be spawned, but a
        // spawned server that fails to start is an error.
        server_ = std::make_unique<test::XvfbServer>("64x64x24");
        if (!server_->Spawned()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(server_->Started()) << "Xvfb did not start";
        display_ = XOpenDisplay(nullptr);  // the server's, from DISPLAY
        ASSERT_NE(display_, nullptr);
        // Any RGBA config that supports pbuffers will do. The context only needs a drawable to be
        // made current, and the 4 × 4 pbuffer below is that drawable.
        const int configAttributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, 0};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display_, DefaultScreen(display_), configAttributes, &count);
        ASSERT_TRUE(configs != nullptr && count > 0);
        const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                                         GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
        context_ = glXCreateContextAttribsARB(display_, configs[0], nullptr, True, contextAttributes);
        const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 4, GLX_PBUFFER_HEIGHT, 4, 0};
        pbuffer_ = glXCreatePbuffer(display_, configs[0], pbufferAttributes);
        // Freed only after configs[0] has served both the context and the pbuffer.
        XFree(configs);
        ASSERT_NE(context_, nullptr);
        // The runtime's objects are made while no GLX context is current on the thread.
        renderer_ = framework::Renderer::Create();
        ASSERT_NE(renderer_, nullptr);
        interop_ = std::make_unique<ClientTextureInterop>(renderer_.get(), nullptr);
        frames_ = std::make_unique<FrameResources>(renderer_.get(), *interop_);
        // Single projection at 16 × 8, the client texture's own size, so the whole texture fits.
        ASSERT_TRUE(frames_->Reset({kWidth, kHeight, kWidth, kHeight, 1}));
        // Made current last, after the runtime objects exist, so the submission runs with the
        // application's context current.
        ASSERT_TRUE(glXMakeContextCurrent(display_, pbuffer_, pbuffer_, context_));
    }
    void TearDown() override {
        if (display_ != nullptr) {
            // The context is released before it and its pbuffer are destroyed. The X display stays
            // open until the runtime objects are gone, and the server goes last.
            glXMakeContextCurrent(display_, 0, 0, nullptr);
            if (context_ != nullptr) glXDestroyContext(display_, context_);
            if (pbuffer_ != 0) glXDestroyPbuffer(display_, pbuffer_);
        }
        frames_.reset();
        interop_.reset();
        renderer_.reset();
        if (display_ != nullptr) XCloseDisplay(display_);
        server_.reset();
    }

    std::unique_ptr<test::XvfbServer> server_;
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
    // The submission has to leave the application's GLX context current on this thread.
    EXPECT_EQ(glXGetCurrentContext(), context_);  // the application's context is back
    glDeleteTextures(1, &texture);

    // No GLX context is current during the read-back.
    glXMakeContextCurrent(display_, 0, 0, nullptr);
    FrameRecord frame;
    frames_->CopyLatest(&frame, nullptr);
    std::vector<test::Texel> copied(texels.size());
    ASSERT_TRUE(renderer_->ReadTexture(frame.views[0].textureId, copied.data(), copied.size() * 4,
                                       framework::RowOrder::Storage));
    // Every texel must be exactly equal in storage order: the memory path neither changes values
    // nor reorders rows.
    EXPECT_EQ(copied, texels);
}

}  // namespace
}  // namespace qarnix
