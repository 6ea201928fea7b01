// The compositor side of the profiling service, reached through the link.
#include "rendering/profiling_service_link.h"

#include "profiling/performance_profiling_impl.h"

namespace qarnix {

void ProfilingServiceLink::BeginCompositorFrame() {
    VRPerformanceProfilingImpl* service = Service();
    if (!service) return;
    // Mode and interval are sent again before each frame, so a service created after the
    // compositor gets them at its first frame. A value of zero means not yet set and is not sent.
    if (const uint32_t mode = displayMode_.load(); mode != 0) service->SetDisplayMode(mode);
    if (const double interval = frameIntervalMs_.load(); interval > 0.0) service->SetFrameInterval(interval);
    service->BeginCompositorFrame();
}

void ProfilingServiceLink::RecordCompositorTimestamp(uint32_t marker) {
    // The service is looked up on each call. While it is null the marker is dropped, not queued.
    if (VRPerformanceProfilingImpl* service = Service()) service->RecordCompositorTimestamp(marker);
}

void ProfilingServiceLink::SetCompositorValue(uint32_t marker, uint64_t value) {
    if (VRPerformanceProfilingImpl* service = Service()) service->SetCompositorValue(marker, value);
}

void ProfilingServiceLink::SetWarpMiss(uint32_t missedVBlanks) {
    if (VRPerformanceProfilingImpl* service = Service()) service->SetWarpMiss(missedVBlanks);
}

void ProfilingServiceLink::SetLateSchedulingInterval(double waitMs) {
    if (VRPerformanceProfilingImpl* service = Service()) service->SetLateSchedulingInterval(waitMs);
}

void ProfilingServiceLink::SetAppMiss(int32_t missedFrames) {
    if (VRPerformanceProfilingImpl* service = Service()) service->SetAppMiss(missedFrames);
}

void ProfilingServiceLink::SetFrameInterval(double periodMs) {
    // Kept even while there is no service, so that BeginCompositorFrame can send it later. When a
    // service exists it gets the value now and again with every frame.
    frameIntervalMs_.store(periodMs);
    if (VRPerformanceProfilingImpl* service = Service()) service->SetFrameInterval(periodMs);
}

void ProfilingServiceLink::EndCompositorFrame() {
    if (VRPerformanceProfilingImpl* service = Service()) service->EndCompositorFrame();
}

}  // namespace qarnix
