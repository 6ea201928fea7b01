// The compositors' profiler calls reach the profiling service through the rendering service's
// link only while the application has one; before that they go nowhere.
#include <gtest/gtest.h>

#include <atomic>

#include "profiling/performance_profiling_impl.h"
#include "rendering/profiling_service_link.h"
#include "scripted_profiler.h"

namespace qarnix {
namespace {

TEST(ProfilingServiceLink, CompositorFramesReachTheServiceOnceTheApplicationHasOne) {
    test::ScriptedClock clock;
    VRPerformanceProfilingImpl service(clock.Clock());
    std::atomic<VRPerformanceProfilingImpl*> current{nullptr};
    ProfilingServiceLink link([&] { return current.load(); });
    link.SetDisplayMode(VRPerformanceProfilingImpl::kDirectDisplayMode);
    link.SetFrameInterval(20.0);

    // A frame before the service exists: nothing to reach, nothing fails.
    link.BeginCompositorFrame();
    link.RecordCompositorTimestamp(kMarkerCompositorFrameDone);
    link.EndCompositorFrame();

    current = &service;
    ASSERT_TRUE(service.ToggleProfiling());
    clock.now->store(1'000);
    link.BeginCompositorFrame();
    clock.now->store(4'000);
    link.RecordCompositorTimestamp(kMarkerCompositorFrameDone);
    link.SetCompositorValue(kMarkerLeftVBlank, 1234);
    link.SetLateSchedulingInterval(6.5);
    link.SetAppMiss(1);
    link.SetWarpMiss(2);
    link.EndCompositorFrame();

    EXPECT_EQ(service.GetCompositorValue(0), 1'000u);
    EXPECT_EQ(service.GetCompositorValue(kMarkerCompositorFrameDone), 4'000u);
    EXPECT_EQ(service.GetCompositorValue(kMarkerLeftVBlank), 1234u);
    EXPECT_EQ(service.GetCompositorValue(4), 6u);  // the late scheduling interval
    EXPECT_DOUBLE_EQ(service.FrameInterval(), 20.0);  // kept from before the service came
    EXPECT_TRUE(service.IsAswActive());  // direct mode, from the link
}

}  // namespace
}  // namespace qarnix
