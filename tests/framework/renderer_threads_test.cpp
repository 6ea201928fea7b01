// Renderer use from several threads: the application mutex carries the context, fences wait anywhere.
#include <epoxy/egl.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "tests/framework/renderer_fixture.h"

namespace qarnix::framework::testing {
namespace {

// 4×4 targets keep each readback to 16 pixels.
constexpr uint32_t kSize = 4;

// Each worker binds, selects the shader, sets the colour and draws under a single hold, so no
// other caller's state can slip between these steps. Joining before Read makes the main thread see
// that round's colour.
TEST_F(RendererTest, ThreadsTakeTurnsDrawingWhileHoldingTheApplicationMutex) {
    const uint32_t target = MakeTarget(kSize, kSize);
    const uint32_t shader = renderer_->CreateShader(kFullScreenVertexShader, R"(#version 450 core
        uniform vec4 FrontColor;
        out vec4 result;
        void main() { result = FrontColor; })");
    ASSERT_NE(shader, kInvalidId);
    // Each round another thread draws its colour as one locked sequence; the main thread checks it.
    const float colors[][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const Rgba expected[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (size_t round = 0; round < std::size(colors); ++round) {
        std::atomic<bool> drew{false};
        std::thread worker([&] {
            std::lock_guard<RendererMutex> lock(renderer_->Mutex());
            // The && chain stops at the first call that fails, leaving drew false.
            drew = renderer_->BindRenderTarget(target) && renderer_->SetShader(shader) &&
                   renderer_->SetConstant(shader, "FrontColor", colors[round], 4) && renderer_->Draw(3);
        });
        worker.join();
        ASSERT_TRUE(drew.load());
        for (const auto& p : Read(target, kSize, kSize)) ASSERT_EQ(Hex(p), Hex(expected[round]));
    }
}

TEST_F(RendererTest, HoldingTheMutexKeepsOtherThreadsOut) {
    // The main thread keeps this hold until the unlock below.
    std::unique_lock<RendererMutex> held(renderer_->Mutex());
    std::atomic<bool> created{false};
    std::thread worker([&] {
        created = renderer_->CreateUniformBuffer(64) != kInvalidId;  // blocks until released
    });
    const uint32_t mine = renderer_->CreateUniformBuffer(64);  // recursive: the holder may call in
    EXPECT_NE(mine, kInvalidId);
    // The worker cannot finish while the hold is kept, so created is still false whether or not
    // the worker has started.
    EXPECT_FALSE(created.load());
    held.unlock();
    worker.join();
    EXPECT_TRUE(created.load());
}

TEST_F(RendererTest, FencesAreWaitedOnFromAnotherThread) {
    // A new fence's completed value is 0.
    const uint32_t fence = renderer_->CreateFence();
    ASSERT_NE(fence, kInvalidId);
    EXPECT_EQ(renderer_->FenceCompletedValue(fence), 0u);
    // An unsignalled value times out instead of blocking.
    EXPECT_FALSE(renderer_->WaitFence(fence, 1, 10));

    std::atomic<int> reached{0};
    std::thread waiter([&] {
        // The waiter waits for 1 and then for 3, up to 10 s each; reached ends at 3 only if both
        // waits succeed.
        if (renderer_->WaitFence(fence, 1, 10000)) reached = 1;
        if (renderer_->WaitFence(fence, 3, 10000)) reached = 3;
    });
    const uint32_t target = MakeTarget(256, 256);
    const float white[4] = {1, 1, 1, 1};
    {
        std::lock_guard<RendererMutex> lock(renderer_->Mutex());
        renderer_->ClearRenderTarget(target, white);
        // Signals 1 after the clear is submitted, inside the same hold.
        ASSERT_TRUE(renderer_->SignalFence(fence, 1));
    }
    // Signals 3 from the CPU without any GPU work; this releases the waiter's second wait.
    ASSERT_TRUE(renderer_->SignalFenceOnCpu(fence, 3));
    waiter.join();
    EXPECT_EQ(reached.load(), 3);
    EXPECT_EQ(renderer_->FenceCompletedValue(fence), 3u);
    renderer_->RemoveFence(fence);
    // After removal, waiting on or signalling the id fails.
    EXPECT_FALSE(renderer_->WaitFence(fence, 1, 0));
    EXPECT_FALSE(renderer_->SignalFence(fence, 4));
}

TEST_F(RendererTest, TheApplicationsOwnContextIsCurrentAgainAfterRendererOperations) {
    // An application thread with an OpenGL context of its own, as one that submits GL textures has.
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    eglBindAPI(EGL_OPENGL_API);
    EGLContext application = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(application, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, application));
    const uint32_t target = MakeTarget(kSize, kSize);
    const float white[4] = {1, 1, 1, 1};
    EXPECT_TRUE(renderer_->ClearRenderTarget(target, white));
    // The renderer used its own context for the clear, and this application's context is current
    // again afterwards, both after the clear and after the readback.
    EXPECT_EQ(eglGetCurrentContext(), application);
    for (const auto& p : Read(target, kSize, kSize)) ASSERT_EQ(Hex(p), Hex(Rgba{255, 255, 255, 255}));
    EXPECT_EQ(eglGetCurrentContext(), application);
    // Releases and destroys the application context before the fixture tears down the renderer.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, application);
}

}  // namespace
}  // namespace qarnix::framework::testing
