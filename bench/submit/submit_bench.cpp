// Submit of 2 and 4 views of 1440×2560 from the application's own GL context and thread,
// against a plain GPU copy of the same textures inside that one context. Both wait for the GPU
// to finish, so each figure is the whole cost of handing a frame over. Prints the medians.
// Submit is measured both ways a client texture can travel: shared with the runtime's display
// and copied on the GPU (an EGL context on that display, and OpenXR's shared swapchain images),
// and read back and uploaded through memory (any other context, or the forced copy).
// Then the same Submit of 2 views while another thread, like the compositor's render thread,
// holds the renderer lock for a panel-sized draw and asks for it again the moment it lets go:
// the median and the worst Submit show how long the application waits for its turn.
// Last, the same contention without GL: a holder that keeps a lock for 2 ms of work and asks
// again at once, and a waiter, on a plain recursive mutex (what the renderer lock was) and on
// the fair mutex (what it is now): the waiter's median and worst wait.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/fair_mutex.h"
#include "framework/renderer.h"
#include "rendering/client_texture_interop.h"
#include "rendering/frame_resources.h"
#include "rendering/shared_fences.h"

namespace {

using namespace qarnix;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 1440;
constexpr uint32_t kHeight = 2560;
constexpr int kWarmUp = 2;

// Sorted times of `rounds` steps after the warm-up; empty when a step failed.
std::vector<double> TimesMs(int rounds, const std::function<bool()>& step) {
    for (int i = 0; i < kWarmUp; ++i)
        if (!step()) return {};
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!step()) return {};
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times;
}

double MedianMs(int rounds, const std::function<bool()>& step) {
    const std::vector<double> times = TimesMs(rounds, step);
    return times.empty() ? -1.0 : times[times.size() / 2];
}

// A thread that draws into a panel-sized target under the renderer lock and asks for the lock
// again as soon as it has let it go, as the compositor's render thread does.
class BusyCompositor {
public:
    explicit BusyCompositor(framework::Renderer& renderer) : renderer_(renderer) {
        framework::TextureDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.renderTarget = true;
        target_ = renderer_.CreateTexture(desc);
        thread_ = std::thread([this] {
            const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
            while (!stop_.load()) {
                std::lock_guard<framework::RendererMutex> lock(renderer_.Mutex());
                renderer_.ClearRenderTarget(target_, grey);
                renderer_.Finish();
                holds_.fetch_add(1);
            }
        });
    }
    ~BusyCompositor() {
        stop_ = true;
        thread_.join();
        renderer_.RemoveTexture(target_);
    }
    uint64_t Holds() const { return holds_.load(); }

private:
    framework::Renderer& renderer_;
    uint32_t target_ = framework::kInvalidId;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> holds_{0};
    std::thread thread_;
};

struct ClientContext {
    ClientContext() {
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        eglInitialize(display, nullptr, nullptr);
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        ok = context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }
    ~ClientContext() {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    bool ok = false;
};

std::vector<GLuint> MakeTextures(uint32_t count) {
    std::vector<GLuint> textures(count);
    glCreateTextures(GL_TEXTURE_2D, GLsizei(count), textures.data());
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4, 0x5A);
    for (GLuint t : textures) {
        glTextureStorage2D(t, 1, GL_RGBA8, kWidth, kHeight);
        glTextureSubImage2D(t, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    return textures;
}

// The waiter's waits (ms) for a mutex that another thread holds for `holdMs` of work at a time
// and asks for again the moment it lets go; the waiter asks `rounds` times, 1 ms apart.
template <typename Mutex>
std::vector<double> WaitsBesideARetakingHolder(int rounds, double holdMs) {
    Mutex mutex;
    std::atomic<bool> stop{false};
    std::thread holder([&] {
        while (!stop.load()) {
            std::lock_guard<Mutex> lock(mutex);
            const auto until = Clock::now() + std::chrono::duration<double, std::milli>(holdMs);
            while (Clock::now() < until) {
            }
        }
    });
    std::vector<double> waits;
    for (int i = 0; i < rounds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = Clock::now();
        std::lock_guard<Mutex> lock(mutex);
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    stop = true;
    holder.join();
    std::sort(waits.begin(), waits.end());
    return waits;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    auto renderer = framework::Renderer::Create();
    ClientContext client;
    if (!renderer || !client.ok) {
        std::fprintf(stderr, "bench_submit: no OpenGL 4.5 context\n");
        return 1;
    }
    SharedFences fences(renderer.get());
    ClientTextureInterop interop(renderer.get(), &fences);
    FrameResources frames(renderer.get(), interop);
    frames.Reset({kWidth, kHeight, kWidth, kHeight, 2});

    std::printf("%-8s %14s %18s %14s %8s\n", "views", "Submit ms", "through memory ms", "GPU copy ms", "ratio");
    for (uint32_t views : {2u, 4u}) {
        const std::vector<GLuint> sources = MakeTextures(views);
        const std::vector<GLuint> copies = MakeTextures(views);
        glFinish();
        std::vector<ClientTexture> descriptors(views);
        FrameSubmission submission;
        for (uint32_t v = 0; v < views; ++v) {
            descriptors[v].handle = sources[v];
            submission.textures[v] = &descriptors[v];
        }
        const double submitMs = MedianMs(rounds, [&] {
            if (frames.SubmitEyeTextures(submission) != 0) return false;
            renderer->Finish();
            return true;
        });
        interop.SetMemoryCopy(true);
        const double memoryMs = MedianMs(rounds, [&] {
            if (frames.SubmitEyeTextures(submission) != 0) return false;
            renderer->Finish();
            return true;
        });
        interop.SetMemoryCopy(false);
        const double copyMs = MedianMs(rounds, [&] {
            for (uint32_t v = 0; v < views; ++v)
                glCopyImageSubData(sources[v], GL_TEXTURE_2D, 0, 0, 0, 0, copies[v], GL_TEXTURE_2D, 0, 0, 0, 0,
                                   kWidth, kHeight, 1);
            glFinish();
            return glGetError() == GL_NO_ERROR;
        });
        if (submitMs < 0 || memoryMs < 0 || copyMs < 0) {
            std::fprintf(stderr, "bench_submit: a step failed\n");
            return 1;
        }
        std::printf("%-8u %14.3f %18.3f %14.3f %8.2f\n", views, submitMs, memoryMs, copyMs, submitMs / copyMs);
        glDeleteTextures(GLsizei(views), sources.data());
        glDeleteTextures(GLsizei(views), copies.data());
    }

    // Submit of 2 views against a thread that keeps re-taking the renderer lock.
    {
        const std::vector<GLuint> sources = MakeTextures(2);
        glFinish();
        std::vector<ClientTexture> descriptors(2);
        FrameSubmission submission;
        for (uint32_t v = 0; v < 2; ++v) {
            descriptors[v].handle = sources[v];
            submission.textures[v] = &descriptors[v];
        }
        BusyCompositor compositor(*renderer);
        const uint64_t holdsBefore = compositor.Holds();
        const std::vector<double> times = TimesMs(rounds, [&] {
            if (frames.SubmitEyeTextures(submission) != 0) return false;
            renderer->Finish();
            return true;
        });
        const uint64_t holds = compositor.Holds() - holdsBefore;
        if (times.empty()) {
            std::fprintf(stderr, "bench_submit: a step failed\n");
            return 1;
        }
        std::printf("\nSubmit of 2 views beside a thread re-taking the renderer lock at once\n");
        std::printf("%14s %14s %14s\n", "median ms", "worst ms", "its holds");
        std::printf("%14.3f %14.3f %14llu\n", times[times.size() / 2], times.back(),
                    static_cast<unsigned long long>(holds));
        glDeleteTextures(2, sources.data());
    }

    constexpr double kHoldMs = 2.0;
    const int lockRounds = 20 * rounds;
    std::printf("\nWaiting for a lock held %.0f ms at a time by a thread that asks again at once\n", kHoldMs);
    std::printf("%-22s %14s %14s\n", "mutex", "median ms", "worst ms");
    const auto plain = WaitsBesideARetakingHolder<std::recursive_mutex>(lockRounds, kHoldMs);
    const auto fair = WaitsBesideARetakingHolder<framework::FairMutex>(lockRounds, kHoldMs);
    std::printf("%-22s %14.3f %14.3f\n", "std::recursive_mutex", plain[plain.size() / 2], plain.back());
    std::printf("%-22s %14.3f %14.3f\n", "FairMutex", fair[fair.size() / 2], fair.back());
    return 0;
}
