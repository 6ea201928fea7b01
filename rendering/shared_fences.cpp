// Shared fences over the renderer's fence counters; the client's handle signals from its own context.
#include "rendering/shared_fences.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>

#include "framework/gpu_fence.h"
#include "framework/renderer.h"
#include "rendering/foreign_gl_context.h"
#include "rendering/rendering_error.h"

namespace qarnix {

namespace {

// The object handed to the client; it shares the renderer's GpuFence.
class SharedFenceHandle final : public IVRSharedFence {
public:
    explicit SharedFenceHandle(std::shared_ptr<framework::GpuFence> fence) : fence_(std::move(fence)) {}
    ~SharedFenceHandle() = default;

    // With an EGL context current on the fence's display, the signal goes on the GPU; with any
    // other current GL context, that context is finished first and the value is then signalled
    // from the CPU; with none, it is signalled from the CPU at once. Any exception yields false.
    bool Signal(uint64_t value) override {
        try {
            const bool egl = eglGetCurrentContext() != EGL_NO_CONTEXT;
            if (egl && eglGetCurrentDisplay() == fence_->Display()) return fence_->SignalOnGpu(value);
            const bool current = egl || AnyGlContextCurrent();
            // A context the runtime cannot place a sync point in: its work must be done first.
            if (current) glFinish();
            fence_->SignalOnCpu(value);
            return true;
        } catch (...) {
            return false;
        }
    }

    uint64_t CompletedValue() override { return fence_->CompletedValue(); }

private:
    std::shared_ptr<framework::GpuFence> fence_;
};

}  // namespace

// armed is the value the runtime signals after its copy; 0 until the first Get. Held by shared_ptr
// so a waiter keeps it alive if Destroy erases it meanwhile.
struct SharedFences::Entry {
    uint32_t rendererFence;
    std::atomic<uint64_t> armed{0};
    std::unique_ptr<SharedFenceHandle> handle;
};

SharedFences::SharedFences(framework::Renderer* renderer) : renderer_(renderer) {}

SharedFences::~SharedFences() {
    std::lock_guard lock(mutex_);
    if (renderer_ != nullptr)
        for (auto& [id, entry] : fences_) renderer_->RemoveFence(entry->rendererFence);
}

// Returns a copy of the pointer under the mutex, so callers wait on the fence without holding the
// lock.
std::shared_ptr<SharedFences::Entry> SharedFences::Find(uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = fences_.find(id);
    return it != fences_.end() ? it->second : nullptr;
}

uint32_t SharedFences::Create(uint32_t* id) {
    if (renderer_ == nullptr) return VRRenderingError_NoDevice;
    const uint32_t fence = renderer_->CreateFence();
    // A fence id of 0 or kInvalidId counts as failure.
    auto object = fence != 0 && fence != framework::kInvalidId ? renderer_->FenceObject(fence) : nullptr;
    if (object == nullptr) return VRRenderingError_Failed;
    auto entry = std::make_shared<Entry>();
    entry->rendererFence = fence;
    entry->handle = std::make_unique<SharedFenceHandle>(std::move(object));
    std::lock_guard lock(mutex_);
    // The renderer's fence id is also the client's id.
    fences_[fence] = std::move(entry);
    if (id != nullptr) *id = fence;
    return VRRenderingError_None;
}

uint32_t SharedFences::Destroy(uint32_t id) {
    if (renderer_ == nullptr) return VRRenderingError_NoDevice;
    std::lock_guard lock(mutex_);
    auto it = fences_.find(id);
    if (it == fences_.end()) return VRRenderingError_InvalidParameter;
    renderer_->RemoveFence(it->second->rendererFence);
    fences_.erase(it);
    return VRRenderingError_None;
}

// From armed 0: wait for 0, hand out 1, arm 2; on the next frame: wait for 2, hand out 3, arm 4.
uint32_t SharedFences::Get(uint32_t id, IVRSharedFence** fence, uint64_t* valueToSignal) {
    if (renderer_ == nullptr) return VRRenderingError_NoDevice;
    auto entry = Find(id);
    if (entry == nullptr) return VRRenderingError_InvalidParameter;
    const uint64_t armed = entry->armed.load();
    if (!renderer_->WaitFence(entry->rendererFence, armed, kWaitTimeoutMs)) return VRRenderingError_FenceWaitFailed;
    entry->armed.store(armed + 2);
    if (valueToSignal != nullptr) *valueToSignal = armed + 1;
    if (fence == nullptr) return VRRenderingError_InvalidParameter;
    *fence = entry->handle.get();
    return VRRenderingError_None;
}

bool SharedFences::WaitForClient(uint32_t id) {
    auto entry = Find(id);
    if (entry == nullptr || renderer_ == nullptr) return false;
    const uint64_t armed = entry->armed.load();
    // With armed 0 no value was handed out, so there is nothing to wait for; otherwise it waits
    // for armed − 1, the client's value, such as 1 when armed is 2.
    return armed == 0 || renderer_->WaitFence(entry->rendererFence, armed - 1, kWaitTimeoutMs);
}

bool SharedFences::SignalCopied(uint32_t id) {
    auto entry = Find(id);
    // Signals the armed value, which the next Get waits for before handing out a new one.
    return entry != nullptr && renderer_ != nullptr && renderer_->SignalFence(entry->rendererFence, entry->armed.load());
}

}  // namespace qarnix
