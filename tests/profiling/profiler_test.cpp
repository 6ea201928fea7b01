// The profiler's rings, queries, warnings and CSV profile, on a scripted clock and GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "profiling/profiling_texts.h"
#include "qarnix/sdk.h"
#include "scripted_profiler.h"
#include "tests/support/log_capture.h"

namespace qarnix {
namespace {

using test::LogCapture;
using test::ScriptedClock;
using test::ScriptedGpuTimer;
using test::WorkingDirectory;

constexpr uint64_t kCpuStart = 1'000'000;       // µs
constexpr uint64_t kGpuStart = 7'000'000'000;   // ns
// 20'000 µs and 20'000'000 ns are both 20 ms, so the CPU and GPU timelines advance by the same
// frame period.
constexpr uint64_t kFramePeriodCpu = 20'000;    // µs
constexpr uint64_t kFramePeriodGpu = 20'000'000;  // ns

// Each test gets a fresh profiler that reads the scripted clock and has the scripted GPU timer
// attached, with LogCapture collecting the warnings the tests check.
class ProfilerTest : public ::testing::Test {
protected:
    ProfilerTest() : profiler_(std::make_unique<VRPerformanceProfilingImpl>(clock_.Clock())) {
        profiler_->AttachGpuTimer(&gpu_);
    }
    // The ticks stored here are what the scripted clock returns until the next SetCpu.
    void SetCpu(uint64_t ticks) { clock_.now->store(ticks); }

    // Frame k of an application and a compositor on one timeline: the compositor frame
    // begins while the application's frame k is under way, so it shows that frame.
    void ScriptedFrame(uint32_t k, bool withClient = true) {
        // For k = 2 this gives a CPU start of 1'040'000 µs and a GPU time of 7'040'000'000 ns.
        const uint64_t cpu = kCpuStart + kFramePeriodCpu * k;
        gpu_.now.store(kGpuStart + kFramePeriodGpu * k);
        auto& p = *profiler_;
        SetCpu(cpu);
        if (withClient) p.BeginFrame();
        SetCpu(cpu + 1'000);
        // The compositor frame begins 1 ms after the application frame and ends at 15 ms, well
        // after the application frame ends at 4 ms.
        p.BeginCompositorFrame();
        SetCpu(cpu + 3'000);
        if (withClient) {
            p.RecordTimestamp(3);
            // Client value 7 is set to a GPU time 5.5 ms past the frame's GPU time.
            p.SetTimestamp(7, gpu_.now.load() + 5'500'000);
            // Client value 2 carries the frame number, so each record can be told apart.
            p.SetTimestamp(2, k);
            SetCpu(cpu + 4'000);
            p.EndFrame();
        }
        for (uint32_t marker : {9u, 10u, 11u, 12u}) p.RecordCompositorTimestamp(marker);
        // Compositor value 5 is set directly, because recording it as a marker only warns (see the
        // warning test).
        p.SetCompositorValue(5, cpu + 16'000);
        // The 2.5 interval reaches compositor value 4 as the integer 2, just as 7.75 becomes 7 in
        // the warning test.
        p.SetLateSchedulingInterval(2.5);
        // Only frame 4 has an application miss and only frame 5 has a warp miss, so those two
        // records stand out in the profile.
        p.SetAppMiss(k == 4 ? 2 : 0);
        p.SetWarpMiss(k == 5 ? 1 : 0);
        SetCpu(cpu + 15'000);
        p.EndCompositorFrame();
    }

    std::string WriteOneProfile(const WorkingDirectory& dir) {
        profiler_->WriteProfile();
        const auto profiles = dir.Profiles();
        EXPECT_EQ(profiles.size(), 1u);
        // Returns an empty string when no file was written, so the failed expectation above is
        // reported without reading a missing path.
        return profiles.empty() ? std::string() : WorkingDirectory::Read(profiles.front());
    }

    // clock_ and gpu_ are declared before profiler_, so they exist when the constructor passes
    // them in and are destroyed after the profiler that points at them.
    ScriptedClock clock_;
    ScriptedGpuTimer gpu_;
    std::unique_ptr<VRPerformanceProfilingImpl> profiler_;
    LogCapture log_;
};

// A new profiler starts disabled: frames, markers and WriteProfile all leave no trace, and the GPU
// timer is never asked to time a frame.
TEST_F(ProfilerTest, DisabledRecordsNothingAndWritesNoFile) {
    WorkingDirectory dir;
    for (uint32_t k = 0; k < 6; ++k) ScriptedFrame(k);
    profiler_->SetTimestamp(1, 5);
    profiler_->RecordTimestamp(0);
    profiler_->WriteProfile();
    EXPECT_TRUE(dir.Profiles().empty());
    for (uint32_t marker = 0; marker < kClientValueCount; ++marker) EXPECT_EQ(profiler_->GetClientValue(marker), 0u);
    for (uint32_t marker = 0; marker < kCompositorValueCount; ++marker)
        EXPECT_EQ(profiler_->GetCompositorValue(marker), 0u);
    EXPECT_EQ(gpu_.timingFrames.load(), 0u);
    EXPECT_EQ(profiler_->GetCpuFrequency(), 0u);
}

TEST_F(ProfilerTest, ClientGpuMarkerWarnsAndRecordsNothing) {
    // ToggleProfiling returns the new state, true when it has just switched on.
    ASSERT_TRUE(profiler_->ToggleProfiling());
    SetCpu(500);
    profiler_->BeginFrame();
    profiler_->RecordTimestamp(6);
    // Marker 6 and -1 both record nothing; value 0 holds the tick 500 that BeginFrame stamped, and
    // value 1, which EndFrame stamps, is not checked.
    profiler_->RecordTimestamp(-1);
    profiler_->EndFrame();
    EXPECT_TRUE(LogCapture::Has("Profiling", profiling::kWarnClientGpuMarker));
    EXPECT_EQ(profiler_->GetClientValue(0), 500u);
    for (uint32_t marker = 2; marker < kClientValueCount; ++marker) EXPECT_EQ(profiler_->GetClientValue(marker), 0u);
}

TEST_F(ProfilerTest, ClientValueAfterStartUpReadsTheLastRecordOfTheRing) {
    profiler_->ToggleProfiling();
    // Without BeginFrame the write goes to record 0, while the getter reads the record before the
    // current index, which at start-up is the still-empty last record.
    profiler_->SetTimestamp(2, 77);  // into record 0, which is not the one read
    EXPECT_EQ(profiler_->GetClientValue(2), 0u);
    // An index one past the last value reads as 0.
    EXPECT_EQ(profiler_->GetClientValue(kClientValueCount), 0u);
    // Each EndFrame advances the ring index by one, so after exactly kRingSize frames it has
    // wrapped to 0.
    for (uint32_t k = 0; k < profiling::kRingSize; ++k) {
        profiler_->BeginFrame();
        profiler_->SetTimestamp(2, k + 1);
        profiler_->EndFrame();
    }
    // The index is back at 0: the last record is 3599, the frame numbered 3600.
    EXPECT_EQ(profiler_->GetClientValue(2), profiling::kRingSize);
}

TEST_F(ProfilerTest, FrequenciesAreUnknownUntilTheirFirstMarker) {
    profiler_->ToggleProfiling();
    // Both frequencies read 0 and log a warning until a marker of their own kind has been
    // recorded.
    EXPECT_EQ(profiler_->GetCpuFrequency(), 0u);
    EXPECT_EQ(profiler_->GetGpuFrequency(), 0u);
    EXPECT_TRUE(LogCapture::Has("Profiling", profiling::kWarnCpuFrequency));
    EXPECT_TRUE(LogCapture::Has("Profiling", profiling::kWarnGpuFrequency));
    profiler_->RecordTimestamp(0);
    EXPECT_EQ(profiler_->GetCpuFrequency(), ScriptedClock::kFrequency);
    EXPECT_EQ(profiler_->GetGpuFrequency(), 0u);
    profiler_->RecordCompositorTimestamp(11);
    // Only the compositor's GPU marker makes the GPU frequency known; the client CPU marker before
    // it did not.
    EXPECT_EQ(profiler_->GetGpuFrequency(), ScriptedGpuTimer::kFrequency);
}

TEST_F(ProfilerTest, CompositorMarkersWarnWhereAnotherSourceIsMeant) {
    struct Case {
        void (*call)(VRPerformanceProfilingImpl&);
        const char* warning;
    };
    const Case cases[] = {
        {[](VRPerformanceProfilingImpl& p) { p.RecordCompositorTimestamp(4); }, profiling::kWarnLateSchedulingMarker},
        {[](VRPerformanceProfilingImpl& p) { p.RecordCompositorTimestamp(5); }, profiling::kWarnVSyncMarker},
        {[](VRPerformanceProfilingImpl& p) { p.SetCompositorValue(4, 3); }, profiling::kWarnLateSchedulingValue},
    };
    profiler_->ToggleProfiling();
    for (const Case& c : cases) {
        // Clearing before each call makes the check see only the warning that this call logged.
        LogCapture::Clear();
        c.call(*profiler_);
        EXPECT_TRUE(LogCapture::Has("Profiling", c.warning)) << c.warning;
    }
    LogCapture::Clear();
    profiler_->SetLateSchedulingInterval(7.75);
    // Marker 6 logs the same VSync warning as marker 5.
    profiler_->RecordCompositorTimestamp(6);
    EXPECT_TRUE(LogCapture::Has("Profiling", profiling::kWarnVSyncMarker));
    profiler_->BeginCompositorFrame();
    profiler_->SetLateSchedulingInterval(7.75);
    profiler_->EndCompositorFrame();
    // Inside a compositor frame the interval 7.75 is stored in compositor value 4 truncated to 7.
    EXPECT_EQ(profiler_->GetCompositorValue(4), 7u);  // the interval as an integer
    EXPECT_EQ(profiler_->GetCompositorValue(kCompositorValueCount), 0u);
}

TEST_F(ProfilerTest, FrameDataOfANeverFedProfilerIsZeroAfterABoundedWait) {
    uint64_t data[kFrameDataSize];
    // The 0xAB fill shows that every entry was overwritten with zero rather than left untouched.
    std::memset(data, 0xAB, sizeof data);
    EXPECT_EQ(profiler_->GetFrameData(data), data);
    for (uint64_t value : data) EXPECT_EQ(value, 0u);
    EXPECT_TRUE(LogCapture::Has("Profiling", profiling::kWarnNoFrameEnded));
}

TEST_F(ProfilerTest, FrameDataHoldsTheLastFramesInItsOrder) {
    profiler_->ToggleProfiling();
    profiler_->BeginFrame();
    for (uint32_t marker = 0; marker < kClientValueCount; ++marker) profiler_->SetTimestamp(marker, 100 + marker);
    gpu_.now.store(555);
    SetCpu(1101);
    profiler_->EndFrame();  // stamps value 1 and the second GPU base
    profiler_->BeginCompositorFrame();
    for (uint32_t marker = 0; marker < kCompositorValueCount; ++marker)
        if (marker != 4) profiler_->SetCompositorValue(marker, 200 + marker);
    profiler_->SetLateSchedulingInterval(204.9);
    SetCpu(1201);
    profiler_->EndCompositorFrame();  // stamps value 1 and GPU marker 8

    uint64_t data[kFrameDataSize] = {};
    profiler_->GetFrameData(data);
    const uint64_t endMarker = 555 + ScriptedGpuTimer::Offset("COMPOSITORFRAME_END");
    // The first twelve entries come from the application frame and the last thirteen from the
    // compositor frame: entry 1 is EndFrame's stamp 1101 in place of the 101 set, entry 7 is the
    // GPU time 555, entry 13 is 1201, entry 16 is 204 (204.9 truncated), and entry 20 is the end
    // marker in place of 208.
    const uint64_t expected[kFrameDataSize] = {100, 1101, 102, 103, 104, 105, 0,   555, 106, 107,       108, 109, 200,
                                               1201, 202, 203, 204, 205, 206, 207, endMarker, 209, 210, 211, 212};
    for (uint32_t i = 0; i < kFrameDataSize; ++i) EXPECT_EQ(data[i], expected[i]) << "entry " << i;
}

TEST_F(ProfilerTest, SwitchingOffClearsTheFramesUnderWay) {
    profiler_->ToggleProfiling();
    SetCpu(40);
    profiler_->BeginFrame();
    profiler_->BeginCompositorFrame();
    // Switching off while both frames are under way discards them; switching on again starts with
    // no frame begun.
    EXPECT_FALSE(profiler_->ToggleProfiling());
    EXPECT_TRUE(profiler_->ToggleProfiling());
    profiler_->EndFrame();  // the cleared frame has not begun: nothing ends
    profiler_->EndCompositorFrame();
    // Neither end had a begun frame to close, so the 40 stamped by BeginFrame never became
    // visible.
    EXPECT_EQ(profiler_->GetClientValue(0), 0u);
    EXPECT_EQ(profiler_->GetCompositorValue(0), 0u);
}

// In the paced frame mode a compositor frame counts the frame intervals the application's
// frame took on the GPU; a frame not yet stamped keeps the count that was set. The counts
// are read back from the profile, whose lines start at compositor record 3.
TEST_F(ProfilerTest, AppMissCountsWholeFrameIntervals) {
    struct Case {
        uint64_t completeAfterBeginNs;  // 0: not stamped
        double intervalMs;
        int32_t expected;
    };
    // For 40 ms at 16.67 ms per interval, 40 / 16.67 = 2.4 gives 2; 50 ms at 12.5 ms gives exactly
    // 4; 10 ms gives 0; an unstamped frame keeps the 9 set by SetAppMiss.
    const Case cases[] = {
        {0, 16.0, 0},  // three frames the profile skips
        {0, 16.0, 0},
        {0, 16.0, 0},
        {10'000'000, 1000.0 / 60.0, 0},
        {40'000'000, 1000.0 / 60.0, 2},
        {50'000'000, 12.5, 4},
        {0, 1000.0 / 60.0, 9},
        {0, 16.0, 9},  // ends the last pair
    };
    WorkingDirectory dir;
    profiler_->ToggleProfiling();
    profiler_->SetFrameMode(VRPerformanceProfilingImpl::kPacedFrameMode);
    for (const Case& c : cases) {
        profiler_->SetFrameInterval(c.intervalMs);
        // Resetting the GPU time each frame makes the stamp of marker 7 minus the frame's GPU
        // start equal completeAfterBeginNs.
        gpu_.now.store(kGpuStart);
        profiler_->BeginFrame();
        if (c.completeAfterBeginNs != 0) profiler_->SetTimestamp(7, kGpuStart + c.completeAfterBeginNs);
        profiler_->BeginCompositorFrame();  // its GPU marker makes the GPU frequency known
        profiler_->SetAppMiss(9);
        profiler_->EndCompositorFrame();
        // The application frame ends after the compositor frame, so the compositor frame sees the
        // stamp of the application frame still under way.
        profiler_->EndFrame();
        EXPECT_EQ(profiler_->GetCompositorValue(2), profiler_->GetCompositorValue(3)) << "one reading for both";
    }
    std::istringstream profile(WriteOneProfile(dir));
    std::string line;
    // Skips the header line.
    std::getline(profile, line);
    for (size_t i = 3; i + 1 < std::size(cases); ++i) {
        ASSERT_TRUE(std::getline(profile, line));
        // App Miss is the ninth field.
        std::istringstream fields(line);
        std::string field;
        // After nine reads, field holds the ninth comma-separated field.
        for (int f = 0; f < 9; ++f) std::getline(fields, field, ',');
        EXPECT_EQ(field, std::to_string(cases[i].expected)) << line;
    }
    // Cases 3 to 6 give exactly four lines; the last case only closes the final pair and adds
    // none.
    EXPECT_FALSE(std::getline(profile, line));
}

TEST_F(ProfilerTest, FrameIntervalKeepsItsLastGoodValue) {
    // The default is 1000 / 60 as a double; setting 0 or infinity is ignored, leaving the last
    // valid value.
    EXPECT_DOUBLE_EQ(profiler_->FrameInterval(), 16.666666666666668);
    profiler_->SetFrameInterval(1000.0 / 90.0);
    profiler_->SetFrameInterval(0.0);
    profiler_->SetFrameInterval(1.0 / 0.0);
    EXPECT_DOUBLE_EQ(profiler_->FrameInterval(), 1000.0 / 90.0);
}

TEST_F(ProfilerTest, AswIsActiveInDirectMode) {
    EXPECT_FALSE(profiler_->IsAswActive());
    profiler_->SetDisplayMode(1);
    // Only kDirectDisplayMode turns ASW on; display mode 1 does not.
    EXPECT_FALSE(profiler_->IsAswActive());
    profiler_->SetDisplayMode(VRPerformanceProfilingImpl::kDirectDisplayMode);
    EXPECT_TRUE(profiler_->IsAswActive());
}

// Seven scripted frames: the profile starts at compositor record 3 and has three lines,
// computed by hand in tests/data/profiling/scripted_profile.csv.
TEST_F(ProfilerTest, ScriptedFramesGiveTheHandComputedProfile) {
    WorkingDirectory dir;
    profiler_->ToggleProfiling();
    profiler_->SetDisplayMode(VRPerformanceProfilingImpl::kDirectDisplayMode);
    for (uint32_t k = 0; k < 7; ++k) ScriptedFrame(k);
    const std::string profile = WriteOneProfile(dir);
    EXPECT_EQ(profile, WorkingDirectory::Read(QARNIX_TEST_DATA_DIR "/profiling/scripted_profile.csv"));
    // The file name carries the write time as ProfileData_ followed by
    // year.month.day-hour.minute.second and .csv.
    EXPECT_TRUE(std::regex_match(dir.Profiles().front().filename().string(),
                                 std::regex(R"(ProfileData_\d{4}\.\d{2}\.\d{2}-\d{2}\.\d{2}\.\d{2}\.csv)")));
    // Profiling is on again afterwards.
    profiler_->BeginFrame();
    profiler_->SetTimestamp(2, 4242);
    profiler_->EndFrame();
    // A frame recorded after WriteProfile is stored, so writing the profile left profiling
    // switched on.
    EXPECT_EQ(profiler_->GetClientValue(2), 4242u);
}

TEST_F(ProfilerTest, ProfileStartDependsOnTheRing) {
    struct Case {
        uint32_t frames;
        bool withClient;
        size_t lines;  // header included
    };
    const Case cases[] = {
        {3, true, 1},                             // fewer frames than the start skips
        {5, true, 2},                             // start at record 3, one pair
        {profiling::kRingSize + 5, true, profiling::kRingSize - 1},  // wrapped: all but the record under way
        {profiling::kRingSize + 5, false, 1},     // wrapped, no application frame ever ended
    };
    for (const Case& c : cases) {
        WorkingDirectory dir;
        // A new profiler for each case starts with an empty ring, so earlier cases do not change
        // the line count.
        profiler_ = std::make_unique<VRPerformanceProfilingImpl>(clock_.Clock());
        profiler_->AttachGpuTimer(&gpu_);
        profiler_->ToggleProfiling();
        for (uint32_t k = 0; k < c.frames; ++k) ScriptedFrame(k, c.withClient);
        const std::string profile = WriteOneProfile(dir);
        EXPECT_EQ(static_cast<size_t>(std::count(profile.begin(), profile.end(), '\n')), c.lines)
            << c.frames << " frames";
        if (c.lines > 1) {
            // The first data line starts with 0 and 0.000, whatever the number of frames or the
            // ring wrap.
            EXPECT_EQ(profile.substr(profile.find('\n') + 1, 8), "0,0.000,");
        }
        // Removing the file keeps this profile out of the next case's check that exactly one
        // profile was written.
        std::filesystem::remove(dir.Profiles().front());
    }
}

}  // namespace
}  // namespace qarnix

namespace qarnix {
namespace {

// The getter returns the same service until VR_Shutdown releases it; the next call then builds a
// new one, which starts disabled because its first toggle switches it on.
TEST(ProfilingService, OneServiceFromTheGetterUntilShutdown) {
    IVRPerformanceProfiling* profiling = VRPerformanceProfiling();
    ASSERT_NE(profiling, nullptr);
    EXPECT_EQ(VRPerformanceProfiling(), profiling);
    EXPECT_TRUE(profiling->ToggleProfiling());
    VR_Shutdown();  // releases it without VR_Init having run
    IVRPerformanceProfiling* fresh = VRPerformanceProfiling();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->ToggleProfiling()) << "a new service starts disabled";
    // The second shutdown releases the new service too, so none outlives the test.
    VR_Shutdown();
}

}  // namespace
}  // namespace qarnix
