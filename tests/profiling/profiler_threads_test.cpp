// The rings under concurrent use: an application thread and a compositor thread writing
// frames while a reader asks for frame data. Run under ThreadSanitizer it proves the rings
// free of data races; everywhere it checks that no frame is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "scripted_profiler.h"

namespace qarnix {
namespace {

using test::ScriptedGpuTimer;

// More than the ring holds, so both writers wrap while the reader reads.
constexpr uint32_t kFrames = 4000;

TEST(ProfilerThreads, WritersAndReaderRunWithoutALock) {
    auto owned = std::make_unique<VRPerformanceProfilingImpl>();  // the platform's counter
    VRPerformanceProfilingImpl& profiler = *owned;
    ScriptedGpuTimer gpu;
    profiler.AttachGpuTimer(&gpu);
    profiler.ToggleProfiling();

    std::atomic<bool> writing{true};
    std::atomic<bool> readerStarted{false};  // the writers start once the reader reads
    auto waitForReader = [&] {
        while (!readerStarted.load()) std::this_thread::yield();
    };
    std::thread client([&] {
        waitForReader();
        for (uint32_t k = 1; k <= kFrames; ++k) {
            profiler.BeginFrame();
            profiler.RecordTimestamp(3);
            profiler.SetTimestamp(2, k);
            profiler.EndFrame();
        }
    });
    std::thread compositor([&] {
        waitForReader();
        for (uint32_t k = 1; k <= kFrames; ++k) {
            profiler.BeginCompositorFrame();
            profiler.RecordCompositorTimestamp(12);
            profiler.SetCompositorValue(6, k);
            profiler.SetWarpMiss(k);
            profiler.EndCompositorFrame();
        }
    });
    uint32_t reads = 0;
    uint64_t lastSeen = 0;
    bool ordered = true;
    std::thread reader([&] {
        uint64_t data[kFrameDataSize];
        do {
            profiler.GetFrameData(data);
            const uint64_t frame = profiler.GetCompositorValue(6);
            ordered = ordered && (frame >= lastSeen || frame + kFrames / 2 < lastSeen);
            lastSeen = frame;
            ++reads;
            readerStarted.store(true);
        } while (writing.load());
    });
    client.join();
    compositor.join();
    writing.store(false);
    reader.join();

    EXPECT_GT(reads, 0u);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(profiler.GetClientValue(2), kFrames);
    EXPECT_EQ(profiler.GetCompositorValue(6), kFrames);
    uint64_t data[kFrameDataSize];
    profiler.GetFrameData(data);
    EXPECT_EQ(data[2], kFrames) << "client value 2 of the last frame";
    EXPECT_EQ(data[12 + 6], kFrames) << "compositor value 6 of the last frame";
}

}  // namespace
}  // namespace qarnix
