// Fences of the renderer, looked up under their own lock so waiters never need the GL context.
#include "framework/gl_renderer_impl.h"

namespace qarnix::framework {

std::shared_ptr<GpuFence> Renderer::Impl::FindFence(uint32_t id) {
    // Only the fence lock is taken, never the renderer mutex, so CPU-side waiters do not queue
    // behind GL work.
    std::lock_guard<std::mutex> lock(fenceMutex);
    auto it = fences.find(id);
    // Unknown ids give nullptr; the shared pointer keeps a found fence alive even if it is removed
    // meanwhile.
    return it != fences.end() ? it->second : nullptr;
}

uint32_t Renderer::CreateFence() {
    std::lock_guard<RendererMutex> lock(Mutex());
    const uint32_t id = impl_->NewId();
    // The fence lock is taken after the renderer mutex, matching the rule that the renderer mutex
    // comes before subsystem locks.
    std::lock_guard<std::mutex> fences(impl_->fenceMutex);
    impl_->fences[id] = std::make_shared<GpuFence>(impl_->egl->Display());
    return id;
}

void Renderer::RemoveFence(uint32_t id) {
    std::lock_guard<std::mutex> lock(impl_->fenceMutex);
    // Callers still holding the shared pointer from FindFence keep using the fence until they drop
    // it.
    impl_->fences.erase(id);
}

bool Renderer::SignalFence(uint32_t id, uint64_t value) {
    // A GPU-side signal is issued through the GL context, so the renderer mutex is taken to have
    // it current.
    std::lock_guard<RendererMutex> lock(Mutex());
    auto fence = impl_->FindFence(id);
    return fence && fence->SignalOnGpu(value);
}

bool Renderer::SignalFenceOnCpu(uint32_t id, uint64_t value) {
    // Signalling from the CPU needs no GL context and takes only the fence lock.
    auto fence = impl_->FindFence(id);
    if (!fence) return false;
    fence->SignalOnCpu(value);
    return true;
}

uint64_t Renderer::FenceCompletedValue(uint32_t id) {
    auto fence = impl_->FindFence(id);
    // An unknown id reads as 0.
    return fence ? fence->CompletedValue() : 0;
}

std::shared_ptr<GpuFence> Renderer::FenceObject(uint32_t id) { return impl_->FindFence(id); }

bool Renderer::WaitFence(uint32_t id, uint64_t value, uint32_t timeoutMs) {
    auto fence = impl_->FindFence(id);
    // An unknown id fails at once instead of waiting for the timeout.
    return fence && fence->Wait(value, std::chrono::milliseconds(timeoutMs));
}

}  // namespace qarnix::framework
