// The compositors' profiler calls, carried to the profiling service when the application
// uses one. The service is made lazily, when the application first asks for it, and may come
// after the compositor: every call looks it up, and goes nowhere while there is none.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "rendering/compositor/compositor_profiler.h"

namespace qarnix {

class VRPerformanceProfilingImpl;

// The profiling service of the process, or null while the application has none.
using ProfilingServiceSource = std::function<VRPerformanceProfilingImpl*()>;

class ProfilingServiceLink final : public CompositorProfiler {
public:
    explicit ProfilingServiceLink(ProfilingServiceSource source) : source_(std::move(source)) {}

    // 1 extended, 2 direct: handed to the service with every compositor frame it sees.
    void SetDisplayMode(uint32_t mode) { displayMode_.store(mode); }

    void BeginCompositorFrame() override;
    void RecordCompositorTimestamp(uint32_t marker) override;
    void SetCompositorValue(uint32_t marker, uint64_t value) override;
    void SetWarpMiss(uint32_t missedVBlanks) override;
    void SetLateSchedulingInterval(double waitMs) override;
    void SetAppMiss(int32_t missedFrames) override;
    void SetFrameInterval(double periodMs) override;
    void EndCompositorFrame() override;

private:
    VRPerformanceProfilingImpl* Service() const { return source_ ? source_() : nullptr; }

    ProfilingServiceSource source_;
    std::atomic<uint32_t> displayMode_{0};
    // The frame interval arrives once, maybe before the service exists: kept and handed on.
    std::atomic<double> frameIntervalMs_{0.0};
};

}  // namespace qarnix
