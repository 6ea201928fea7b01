// Simulated late-latch objects: versioned constants in a persistently mapped uniform buffer.
#include "framework/simulated_late_latch.h"

#include <chrono>
#include <cstring>

#include "framework/gl_renderer_impl.h"
#include "framework/renderer.h"
#include "framework/simulated_display_driver.h"

namespace qarnix::framework {
namespace {
// A version still read by queued draws is waited for at most this long before reuse.
constexpr std::chrono::milliseconds kVersionReuseWait{1000};

size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
}  // namespace

SimulatedLateLatch::SimulatedLateLatch(Renderer& renderer, SimulatedDisplayDriver& driver,
                                       platform::DisplayHandle display)
    : renderer_(renderer), driver_(driver), display_(display) {}

std::unique_ptr<SimulatedLateLatch> SimulatedLateLatch::Create(Renderer& renderer, SimulatedDisplayDriver& driver,
                                                               platform::DisplayHandle display, const uint32_t* sizes,
                                                               uint32_t count) {
    std::unique_ptr<SimulatedLateLatch> latch(new SimulatedLateLatch(renderer, driver, display));
    std::lock_guard<RendererMutex> lock(renderer.Mutex());
    const size_t alignment = renderer.UniformBufferAlignment();
    size_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        latch->sizes_.push_back(sizes[i]);
        latch->offsets_.push_back(offset);
        offset = AlignUp(offset + sizes[i], alignment);
    }
    latch->versionBytes_ = offset;
    latch->staging_.assign(offset, 0);
    latch->buffer_ = renderer.CreateUniformBuffer(offset * kVersions);
    if (latch->buffer_ == kInvalidId) return nullptr;
    latch->mapped_ = static_cast<uint8_t*>(renderer.MappedUniformBuffer(latch->buffer_));
    latch->fence_ = std::make_unique<GpuFence>(renderer.Internals().egl->Display());
    return latch;
}

SimulatedLateLatch::~SimulatedLateLatch() {
    if (buffer_ != kInvalidId) renderer_.RemoveUniformBuffer(buffer_);
}

platform::DisplayStatus SimulatedLateLatch::Update(const void* data, uint32_t offset, uint32_t size, uint32_t slot) {
    if (slot >= sizes_.size() || !data || offset > sizes_[slot] || size > sizes_[slot] - offset)
        return platform::kDisplayInvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    std::memcpy(staging_.data() + offsets_[slot] + offset, data, size);
    // The stamp goes in with the data it names: a Begin between the two calls latches
    // neither the new stamp with the old data nor the other way round.
    if (stampPending_) {
        stagingStamp_ = pendingStamp_;
        stampPending_ = false;
    }
    return platform::kDisplayOk;
}

void SimulatedLateLatch::SetSourceStamp(uint64_t stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingStamp_ = stamp;
    stampPending_ = true;
}

platform::DisplayStatus SimulatedLateLatch::Begin() {
    std::lock_guard<RendererMutex> rendererLock(renderer_.Mutex());
    const uint64_t latch = begins_ + 1;
    // The version about to be written was last read by the draws of latch − kVersions.
    if (latch > kVersions && !fence_->Wait(latch - kVersions, kVersionReuseWait)) return platform::kDisplayError;
    const uint32_t version = static_cast<uint32_t>(latch % kVersions);
    uint64_t stamp = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::memcpy(mapped_ + version * versionBytes_, staging_.data(), versionBytes_);
        stamp = stagingStamp_;
    }
    begins_ = latch;
    current_ = version;
    // The previous latch's draws are all queued by now: its version is free once they ran.
    if (latch > 1) fence_->SignalOnGpu(latch - 1);
    driver_.LatchedStamp(display_, stamp);
    for (const Binding& binding : bindings_) Apply(binding);
    return platform::kDisplayOk;
}

bool SimulatedLateLatch::Apply(const Binding& binding) {
    return renderer_.SetUniformBuffer(binding.shader, binding.block.c_str(), buffer_,
                                      current_ * versionBytes_ + offsets_[binding.slot], sizes_[binding.slot]);
}

bool SimulatedLateLatch::BindToShader(uint32_t shader, const char* blockName, uint32_t slot) {
    if (slot >= sizes_.size() || !blockName) return false;
    std::lock_guard<RendererMutex> rendererLock(renderer_.Mutex());
    Binding binding{shader, blockName, slot};
    if (!Apply(binding)) return false;
    auto same = [&](const Binding& b) { return b.shader == shader && b.block == binding.block; };
    std::erase_if(bindings_, same);
    bindings_.push_back(std::move(binding));
    return true;
}

}  // namespace qarnix::framework
