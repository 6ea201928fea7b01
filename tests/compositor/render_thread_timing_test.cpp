// The direct compositors' render thread with display statistics the test writes: the master
// display it detects (and logs), and the vertical blanks it counts as missed (profiler) and
// logs at verbose level 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/simulated_display_driver.h"
#include "rendering/compositor/dd_single_proj_compositor_direct.h"
#include "rendering/compositor/td_single_proj_compositor_direct.h"
#include "rendering/vr_direct_configuration.h"
#include "tests/compositor/compositor_fixture.h"

namespace qarnix::testing {
namespace {

using framework::SimulatedDisplayDriver;
using framework::SimulatedDisplaySpec;
using platform::DisplayDevice;
using platform::DisplayHandle;
using platform::DisplayStatus;
using platform::DisplayWaitable;
using platform::SurfaceHandle;

// Frames run per case; missed vertical blanks are expected for every frame after the first.
constexpr int kFrames = 4;

// The simulated displays, except that each display's last vertical blank is the test's: a
// fixed stamp while nothing is presented (the master detection), then a given number of
// periods later with every present, as if the display had skipped vertical blanks.
class InjectedStatisticsDriver : public platform::DisplayDriver {
public:
    // Every call is forwarded to the simulated driver. Present counts presents first, and
    // GetVBlankStatistics rewrites lastVBlankTicks.
    explicit InjectedStatisticsDriver(std::vector<SimulatedDisplaySpec> specs) : simulated_(std::move(specs)) {}

    // Before the compositor starts.
    void SetDetectionStamp(uint32_t identifier, uint64_t ticks) {
        // The mutex guards the maps and the period factor, which driver calls from the compositor
        // also touch. Looking up an identifier here creates its entry if needed.
        std::lock_guard lock(mutex_);
        displays_[identifier].detectionTicks = ticks;
    }
    void SetPeriodsPerPresent(double periods) {
        std::lock_guard lock(mutex_);
        periodsPerPresent_ = periods;
    }

    DisplayStatus SetLowLatencyHint(DisplayDevice* device, bool on) override {
        return simulated_.SetLowLatencyHint(device, on);
    }
    DisplayStatus DeclareVrProcess(DisplayDevice* device, uint32_t value) override {
        return simulated_.DeclareVrProcess(device, value);
    }
    DisplayStatus EnumerateDisplays(std::vector<uint32_t>* identifiers) override {
        return simulated_.EnumerateDisplays(identifiers);
    }
    DisplayStatus GetDisplayHandle(uint32_t identifier, DisplayHandle* out) override {
        // The handle-to-identifier mapping is recorded only on success; Present and
        // GetVBlankStatistics rely on it to find the display's record.
        const DisplayStatus status = simulated_.GetDisplayHandle(identifier, out);
        if (status == platform::kDisplayOk && out) {
            std::lock_guard lock(mutex_);
            identifiers_[*out] = identifier;
        }
        return status;
    }
    DisplayStatus AcquireDisplay(DisplayDevice* device, DisplayHandle display) override {
        return simulated_.AcquireDisplay(device, display);
    }
    DisplayStatus ReleaseDisplay(DisplayHandle display) override { return simulated_.ReleaseDisplay(display); }
    bool WaitDisplaysReleased(uint32_t timeoutMs) override { return simulated_.WaitDisplaysReleased(timeoutMs); }
    DisplayStatus CreateSurface(DisplayDevice* device, DisplayHandle display, const platform::DisplayMode& mode,
                                SurfaceHandle* out) override {
        return simulated_.CreateSurface(device, display, mode, out);
    }
    DisplayStatus OpenSurfaceTexture(DisplayDevice* device, SurfaceHandle surface, uint32_t* renderTarget) override {
        return simulated_.OpenSurfaceTexture(device, surface, renderTarget);
    }
    DisplayStatus SetMode(DisplayHandle display, const platform::DisplayMode& mode) override {
        return simulated_.SetMode(display, mode);
    }
    DisplayStatus Present(DisplayHandle display, SurfaceHandle surface, DisplayDevice* device) override {
        {
            std::lock_guard lock(mutex_);
            // The present is counted before forwarding, whatever the forwarded call returns.
            ++displays_[identifiers_[display]].presents;
        }
        return simulated_.Present(display, surface, device);
    }
    DisplayStatus GetPresentWaitable(DisplayHandle display, DisplayWaitable** out) override {
        return simulated_.GetPresentWaitable(display, out);
    }
    DisplayStatus GetVBlankWaitable(DisplayHandle display, DisplayWaitable** out) override {
        return simulated_.GetVBlankWaitable(display, out);
    }
    DisplayStatus QueryFrameNotificationSupport(DisplayHandle display, bool* supported) override {
        return simulated_.QueryFrameNotificationSupport(display, supported);
    }
    DisplayStatus CreateFrameNotification(DisplayHandle display, uint32_t timingValue,
                                          platform::FrameNotificationHandle* out, DisplayWaitable** event) override {
        return simulated_.CreateFrameNotification(display, timingValue, out, event);
    }
    DisplayStatus UpdateFrameNotification(platform::FrameNotificationHandle notification,
                                          uint32_t timingValue) override {
        return simulated_.UpdateFrameNotification(notification, timingValue);
    }
    DisplayStatus GetVBlankStatistics(DisplayHandle display, platform::VBlankStatistics* out) override {
        const DisplayStatus status = simulated_.GetVBlankStatistics(display, out);
        // Failed calls and non-positive refresh rates are passed through with the simulated
        // values.
        if (status != platform::kDisplayOk || !out || out->refreshRateHz <= 0.0f) return status;
        std::lock_guard lock(mutex_);
        const Display& d = displays_[identifiers_[display]];
        const double periodNs = 1e9 / out->refreshRateHz;
        // The stamp advances periodsPerPresent periods per present, in the same units as periodNs.
        // Example: at 60 Hz with 2.4 periods per present, three presents move it by 7.2 periods,
        // about 120,000,000.
        out->lastVBlankTicks = d.detectionTicks + static_cast<uint64_t>(d.presents * periodsPerPresent_ * periodNs);
        return status;
    }
    DisplayStatus CreateLateLatchObject(DisplayDevice* device, DisplayHandle display, const uint32_t* bufferSizes,
                                        uint32_t count, std::unique_ptr<platform::LateLatchObject>* out) override {
        return simulated_.CreateLateLatchObject(device, display, bufferSizes, count, out);
    }

private:
    struct Display {
        // The default stamp applies to any display the test gives no stamp.
        uint64_t detectionTicks = 1'000'000'000;
        uint64_t presents = 0;
    };
    SimulatedDisplayDriver simulated_;
    std::mutex mutex_;
    std::map<DisplayHandle, uint32_t> identifiers_;
    std::map<uint32_t, Display> displays_;
    // By default each present moves the stamp by one period.
    double periodsPerPresent_ = 1.0;
};

// The two vote counts of the master line, or false when no such line was logged.
bool MasterLine(const std::string& log, const char* side, int* left, int* right) {
    // Only the first occurrence of the prefix is parsed. Example: "Using left display as master (5
    // 0" gives left = 5 and right = 0, and false is returned if either number fails to parse.
    const std::string prefix = std::string("Using ") + side + " display as master (";
    const size_t at = log.find(prefix);
    return at != std::string::npos && std::sscanf(log.c_str() + at + prefix.size(), "%d %d", left, right) == 2;
}

struct TimingCase {
    const char* name;
    bool oneSurface;
    uint64_t leftStamp;  // the displays' last vertical blanks while the master is detected
    uint64_t rightStamp;
    const char* master;  // "left", "right", or null (one surface: no detection)
    double periodsPerPresent;
    int32_t verbose;
    uint32_t missedPerFrame;  // after the first frame
};

// Makes gtest print a case by its name.
void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class RenderThreadTimingTest : public ::testing::TestWithParam<TimingCase> {
protected:
    // Every case needs the shared mesh buffers; without them the test fails here.
    void SetUp() override { ASSERT_GT(Gl().buffers.indexCount, 0u); }
};

TEST_P(RenderThreadTimingTest, DetectsTheMasterAndCountsMissedVerticalBlanks) {
    const TimingCase& c = GetParam();
    LogLines log;
    CountingProfiler profiler;
    LayoutRecords records;
    records.parameters = kSingleProjectionDefaults;
    std::vector<SimulatedDisplaySpec> specs;
    DisplayConfiguration displays;
    // One surface uses a single panel, for which no master is detected; otherwise there are two
    // panels.
    if (c.oneSurface) {
        specs = OneSurfaceSpec();
        displays = kOneSurfacePanel;
    } else {
        specs = TwoPanels(0);
        displays = kPanels;
    }
    InjectedStatisticsDriver driver(specs);
    // The stamps and period factor are set before the configuration and compositor exist, so the
    // detection sees them. The one-surface case sets zeros.
    driver.SetDetectionStamp(kLeft, c.leftStamp);
    driver.SetDetectionStamp(kRight, c.rightStamp);
    driver.SetPeriodsPerPresent(c.periodsPerPresent);
    VrDirectConfiguration configuration(*Gl().renderer, displays, driver);
    ASSERT_TRUE(configuration.IsValid());
    std::unique_ptr<VRRenderingCompositor> compositor;
    if (c.oneSurface)
        compositor = std::make_unique<TD_SingleProjCompositorDirect>(ContextFor(&configuration, records, &profiler), 63.5f);
    else
        compositor = std::make_unique<DD_SingleProjCompositorDirect>(ContextFor(&configuration, records, &profiler), 63.5f);
    ASSERT_TRUE(compositor->IsOperational()) << log.All();
    // The verbose level is set after construction but before any frame, so it governs the
    // missed-blank lines of all four frames.
    compositor->SetVerboseLog(c.verbose);
    KnownFrames frames(records.parameters, kEyeWidth, kEyeHeight);
    HandOver(*compositor, &frames.frames, &Gl().buffers);
    for (int i = 0; i < kFrames; ++i) compositor->RunFrame();
    // The log and profiler counters are examined only after the compositor has been destroyed.
    compositor.reset();

    const std::string all = log.All();
    int left = -1, right = -1;
    // Without a master, neither a left nor a right master line may appear.
    if (!c.master) {
        EXPECT_FALSE(MasterLine(all, "left", &left, &right) || MasterLine(all, "right", &left, &right)) << all;
    } else {
        ASSERT_TRUE(MasterLine(all, c.master, &left, &right)) << all;
        // Every sample voted for the display whose vertical blank came later; equal stamps
        // count for the right one.
        const bool leftMaster = std::string(c.master) == "left";
        EXPECT_GT(leftMaster ? left : right, 0);
        EXPECT_EQ(leftMaster ? right : left, 0);
    }

    // Each frame presents the master once: every frame after the first finds its vertical
    // blank the injected number of periods after the previous frame's.
    const int frameCount = profiler.ended.load();
    ASSERT_GE(frameCount, kFrames);
    // Example: 2 missed per frame over 4 ended frames gives 2 · 3 = 6.
    EXPECT_EQ(profiler.missedVBlanks.load(), c.missedPerFrame * static_cast<uint32_t>(frameCount - 1));
    const std::string missedLine = "!!Missed " + std::to_string(c.missedPerFrame) + " VSyncs!!";
    // The missed line must appear exactly when verbose is at least 1 and blanks were missed. The
    // verbose-0 case still counts 3 per frame but logs nothing.
    EXPECT_EQ(all.find("!!Missed ") != std::string::npos, c.verbose >= 1 && c.missedPerFrame > 0) << all;
    if (c.verbose >= 1 && c.missedPerFrame > 0) {
        EXPECT_NE(all.find(missedLine), std::string::npos) << all;
    }
}

// The lambda names each instance after its case, and PrintTo does the same in messages.
INSTANTIATE_TEST_SUITE_P(
    Timing, RenderThreadTimingTest,
    ::testing::Values(
        TimingCase{"EqualStampsRightMasterMissesTwo", false, 2'000'000'000, 2'000'000'000, "right", 2.4, 1, 2},
        TimingCase{"LeftLaterIsMasterMissesNone", false, 2'000'500'000, 2'000'000'000, "left", 1.9, 1, 0},
        TimingCase{"CountedButNotLoggedAtVerboseZero", false, 2'000'000'000, 2'000'300'000, "right", 3.2, 0, 3},
        TimingCase{"OneSurfaceMissesTwo", true, 0, 0, nullptr, 2.4, 1, 2}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qarnix::testing
