// GPU timestamps through the renderer; each call holds the renderer's mutex for its sequence.
#include "profiling/gpu_timer.h"

#include <mutex>

#include "framework/renderer.h"

namespace qarnix::profiling {

void RendererGpuTimer::BeginTimingFrame() { renderer_.BeginTimingFrame(); }

bool RendererGpuTimer::Timestamp(const char* name, uint64_t* ticks) {
    std::lock_guard lock(renderer_.Mutex());
    return renderer_.RecordTimestamp(name) && renderer_.GetTimestamp(name, ticks, true);
}

uint64_t RendererGpuTimer::Now() { return renderer_.GpuTimestampNow(); }

uint64_t RendererGpuTimer::Frequency() { return renderer_.GpuFrequency(); }

}  // namespace qarnix::profiling
