// GPU markers through the graphics framework's renderer: real timestamp queries, in the
// order the compositor issues them.
#include <gtest/gtest.h>

#include "framework/renderer.h"
#include "profiling/performance_profiling_impl.h"

namespace qarnix {
namespace {

TEST(ProfilerRenderer, GpuMarkersAreRealTimestampsInIssueOrder) {
    auto renderer = framework::Renderer::Create();
    ASSERT_NE(renderer, nullptr);
    auto profiler = std::make_unique<VRPerformanceProfilingImpl>();
    profiler->AttachRenderer(renderer.get());
    profiler->ToggleProfiling();

    profiler->BeginFrame();
    profiler->BeginCompositorFrame();
    for (uint32_t marker : {9u, 10u, 11u, 12u}) profiler->RecordCompositorTimestamp(marker);
    profiler->EndFrame();
    profiler->EndCompositorFrame();

    EXPECT_EQ(profiler->GetGpuFrequency(), renderer->GpuFrequency());
    uint64_t data[kFrameDataSize];
    profiler->GetFrameData(data);
    const uint64_t clientBegin = data[6];
    EXPECT_GT(clientBegin, 0u);
    // Issue order: 7, 9, 10, 11, 12, then 8 at the frame's end.
    const uint32_t order[] = {7, 9, 10, 11, 12, 8};
    uint64_t previous = clientBegin;
    for (uint32_t marker : order) {
        const uint64_t ticks = profiler->GetCompositorValue(marker);
        EXPECT_GE(ticks, previous) << "marker " << marker;
        previous = ticks;
    }
    profiler->AttachRenderer(nullptr);
    renderer.reset();
    profiler->BeginCompositorFrame();  // detached: no GPU marker, no crash
    profiler->EndCompositorFrame();
    EXPECT_EQ(profiler->GetCompositorValue(7), 0u);
}

}  // namespace
}  // namespace qarnix
