// Late-latch objects of the simulated displays: constant buffers in one persistently mapped
// uniform buffer, several versions deep. Updates go to a staging copy; Begin copies the whole
// staging copy, under the object's lock, into a version no queued draw reads any more and
// binds that version, so a frame always reads one complete set of constants.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/gpu_fence.h"
#include "platform/display_driver.h"

namespace qarnix::framework {

class Renderer;
class SimulatedDisplayDriver;

class SimulatedLateLatch : public platform::LateLatchObject {
public:
    static std::unique_ptr<SimulatedLateLatch> Create(Renderer& renderer, SimulatedDisplayDriver& driver,
                                                      platform::DisplayHandle display, const uint32_t* sizes,
                                                      uint32_t count);
    ~SimulatedLateLatch() override;

    platform::DisplayStatus Update(const void* data, uint32_t offset, uint32_t size, uint32_t slot) override;
    platform::DisplayStatus Begin() override;
    // Bindings follow the latch: a Begin after them moves them to the version it latched.
    bool BindToShader(uint32_t shader, const char* blockName, uint32_t slot) override;
    void SetSourceStamp(uint64_t stamp) override;
    uint32_t BufferCount() const override { return static_cast<uint32_t>(sizes_.size()); }
    uint32_t BufferSize(uint32_t slot) const override { return slot < sizes_.size() ? sizes_[slot] : 0; }

    // Versions of the constants kept, so that a Begin never overwrites what queued draws read.
    static constexpr uint32_t kVersions = 4;

private:
    SimulatedLateLatch(Renderer& renderer, SimulatedDisplayDriver& driver, platform::DisplayHandle display);
    struct Binding;
    bool Apply(const Binding& binding);

    Renderer& renderer_;
    SimulatedDisplayDriver& driver_;
    platform::DisplayHandle display_;
    std::vector<uint32_t> sizes_;
    std::vector<size_t> offsets_;  // of each slot inside one version
    size_t versionBytes_ = 0;
    uint32_t buffer_ = 0xFFFFFFFFu;
    uint8_t* mapped_ = nullptr;
    std::unique_ptr<GpuFence> fence_;  // raised after the draws that read each version

    std::mutex mutex_;
    std::vector<uint8_t> staging_;  // guarded by mutex_
    uint64_t stagingStamp_ = 0;     // guarded by mutex_
    uint64_t pendingStamp_ = 0;     // guarded by mutex_: named by SetSourceStamp, staged by the next Update
    bool stampPending_ = false;     // guarded by mutex_
    uint64_t begins_ = 0;           // latches so far; version = begins_ % kVersions
    uint32_t current_ = 0;          // version bound by the latest Begin
    struct Binding {
        uint32_t shader;
        std::string block;
        uint32_t slot;
    };
    std::vector<Binding> bindings_;  // re-pointed at the new version by every Begin
};

}  // namespace qarnix::framework
