// VRPerformanceProfilingImpl: the profiling service. The application drives the client side
// through IVRPerformanceProfiling; the compositors and the late scheduler drive the
// compositor side through the operations below, which are not part of the public interface.
//
// Threads: the client side runs on the application's thread and the compositor side on the
// compositor's thread, without a lock (see profile_records.h); readers may run anywhere.
// Attach or detach the renderer, and set the display and frame modes, while no compositor
// frame is running (before the compositor thread starts, after it has joined).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "profiling/gpu_timer.h"
#include "profiling/profile_records.h"
#include "qarnix/profiling.h"

namespace qarnix::framework {
class Renderer;
}

namespace qarnix {

// The performance counter the profiler reads: ticks and ticks per second.
struct ProfilerClock {
    std::function<uint64_t()> now;
    uint64_t frequency = 0;
};

class VRPerformanceProfilingImpl final : public IVRPerformanceProfiling {
public:
    // The display mode in which IsAswActive is true: the headset's displays held directly.
    static constexpr uint32_t kDirectDisplayMode = 2;
    // The renderer frame mode in which a compositor frame's end also stamps values 2 and 3
    // and computes the application's missed frames.
    static constexpr int32_t kPacedFrameMode = 1;
    static constexpr double kDefaultFrameIntervalMs = 1000.0 / 60.0;

    VRPerformanceProfilingImpl();  // reads the platform's monotonic counter
    explicit VRPerformanceProfilingImpl(ProfilerClock clock);
    ~VRPerformanceProfilingImpl();
    VRPerformanceProfilingImpl(const VRPerformanceProfilingImpl&) = delete;
    VRPerformanceProfilingImpl& operator=(const VRPerformanceProfilingImpl&) = delete;

    bool ToggleProfiling() override;
    void BeginFrame() override;
    void EndFrame() override;
    void RecordTimestamp(int32_t marker) override;
    void SetTimestamp(uint32_t marker, uint64_t value) override;
    uint64_t GetClientValue(uint32_t marker) override;
    uint64_t GetCompositorValue(uint32_t marker) override;
    uint64_t GetCpuFrequency() override;
    uint64_t GetGpuFrequency() override;
    uint64_t* GetFrameData(uint64_t* data) override;
    bool IsAswActive() override;
    void WriteProfile() override;

    // --- Compositor side ---------------------------------------------------------------
    void BeginCompositorFrame();
    // 0-6 from the performance counter; 7-12 are the GPU markers, by their query names.
    void RecordCompositorTimestamp(uint32_t marker);
    void SetCompositorValue(uint32_t marker, uint64_t value);
    void SetLateSchedulingInterval(double value);
    void SetAppMiss(int32_t value);
    void SetWarpMiss(uint32_t value);
    void EndCompositorFrame();

    // --- Set by the rendering service ------------------------------------------------------
    void SetFrameInterval(double intervalMs);  // the displays' refresh period
    double FrameInterval() const { return frameIntervalMs_.load(std::memory_order_relaxed); }
    void SetDisplayMode(uint32_t mode);  // 1 extended desktop, 2 direct
    void SetFrameMode(int32_t mode);
    // The renderer whose timestamp queries the GPU markers issue; null detaches it.
    void AttachRenderer(framework::Renderer* renderer);
    // Any other source of GPU timestamps (not owned); null detaches it.
    void AttachGpuTimer(profiling::GpuTimer* timer);

private:
    bool Enabled() const { return enabled_.load(std::memory_order_acquire); }
    uint64_t CpuNow();  // reads the counter and registers its frequency
    bool GpuTimestamp(uint32_t marker, uint64_t* ticks);
    void ClearBegunRecords();
    void ComputeAppMiss(profiling::CompositorRecord& record);

    std::atomic<bool> enabled_{false};
    profiling::ClientRing client_;
    profiling::CompositorRing compositor_;
    std::atomic<uint64_t> cpuFrequency_{0};
    std::atomic<uint64_t> gpuFrequency_{0};
    std::atomic<double> frameIntervalMs_{kDefaultFrameIntervalMs};

    ProfilerClock clock_;
    std::atomic<uint32_t> displayMode_{0};
    std::atomic<int32_t> frameMode_{0};
    std::atomic<profiling::GpuTimer*> gpuTimer_{nullptr};
    std::unique_ptr<profiling::RendererGpuTimer> rendererTimer_;
};

// The one implementation behind the interface, for the compositor side.
inline VRPerformanceProfilingImpl* ProfilerImpl(IVRPerformanceProfiling* profiling) {
    return static_cast<VRPerformanceProfilingImpl*>(profiling);
}

}  // namespace qarnix
