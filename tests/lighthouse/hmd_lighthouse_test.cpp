// InitHmdTracking with a Lighthouse headset: the tracking service creates the Lighthouse
// source through its factory, the serial file binds the headset's rigid body to the
// tracker, and the simulated runtime reports its pose.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/simulated_lighthouse_runtime.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/tracking/test_env.h"
#include "tracking/tracking_service.h"
#include "tracking/tracking_setup.h"

namespace qarnix {
namespace {

// Ends in a slash because file names are appended to it directly, as in SetUp's copy. It is also
// handed over whole as the SDK directory.
const std::string kDataDir = std::string(QARNIX_TEST_DATA_DIR) + "/tracking/";

// The tracker of the serial file, standing +90° about X (upright for the source) at
// (−0.25, 1.6, 0.5) m; a headset-class device with the same kind of serial beside it.
constexpr const char* kScript = R"(
device 0 1 LHR-HMD0000
device 3 3 LHR-0A1B2C3D
still 3 -0.25 1.6 0.5 0.70710678 0 0 0.70710678
)";

// Installs the given runtime as the one the program uses. When the guard goes out of scope, it
// puts back whatever was installed before, so one test's runtime does not stay installed for later
// tests. The runtime must outlive this guard.
struct InstalledRuntime {
    explicit InstalledRuntime(platform::LighthouseRuntime& runtime)
    {
        previous = platform::InstallLighthouseRuntime(&runtime);
    }
    ~InstalledRuntime() { platform::InstallLighthouseRuntime(previous); }
    platform::LighthouseRuntime* previous = nullptr;
};

// SetUp selects Lighthouse tracking for the headset and names HMD_Lighthouse.json as the headset's
// settings file. It then copies the test data's serial file under that name into a temporary
// devices directory, where the set-up finds the binding between the headset's rigid body and the
// scripted tracker.
class LighthouseHmdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings_.LoadDefaults(kDefaultSettingsDocument);
        settings_.SetString("HmdTrackingType", "Lighthouse");
        settings_.SetString("Tracking/HmdImu", "Yei");
        settings_.SetString("HmdSettings", "HMD_Lighthouse.json");
        context_.settings = &settings_;
        context_.sdkDirectory = kDataDir;
        // The temporary environment gives each test a fresh directory, so the copy below never
        // meets a file left by an earlier test. std::filesystem::copy_file with default options
        // reports an error when the target already exists.
        context_.devicesDirectory = (env_.Dir() / "appdata").string() + "/";
        std::filesystem::copy_file(kDataDir + "lighthouse_serial.json", context_.devicesDirectory + "HMD_Lighthouse.json");
    }

    // A parse error fails the test with the parser's message, but the script is still returned and
    // used.
    platform::SimulatedLighthouseScript Script(const char* text)
    {
        platform::SimulatedLighthouseScript script;
        std::string error;
        EXPECT_TRUE(platform::ParseLighthouseScript(text, script, error)) << error;
        return script;
    }

    test::TempEnv env_;
    test::LogCapture log_;
    VRSettingsImpl settings_;
    TrackingSetupContext context_;
};

// Worked example: the tracker at (−0.25, 1.6, 0.5) m comes out in millimetres with X and Z
// negated, (250, 1600, −500). Its +90° turn about X comes out as identity, w = 1. The runtime's
// clock stands at 1 s throughout.
TEST_F(LighthouseHmdTest, HeadsetTrackedFromTheSimulatedRuntime)
{
    platform::SimulatedLighthouseRuntime runtime(Script(kScript), [] { return 1.0; });
    // Declared after the runtime so it is destroyed first, restoring the previous runtime before
    // this one goes away.
    InstalledRuntime installed(runtime);
    {
        // Scoped so the tracking service is destroyed before the shutdown count is compared with
        // the init count below.
        VRTrackingImpl tracking(&settings_, nullptr);
        context_.tracking = &tracking;
        ASSERT_EQ(setup::InitHmdTracking(context_, nullptr, false), VRTrackingError_None);
        EXPECT_TRUE(tracking.IsTrackingSystemConnected(TrackingSystem_Lighthouse));

        Pose pose;
        // Asks for 11 ms of prediction, which must reach the runtime as 0.011 s.
        ASSERT_EQ(tracking.GetHmdPose(&pose, 11, true), VRTrackingError_None);
        EXPECT_NEAR(pose.position[0], 250.0f, 1e-3f);
        EXPECT_NEAR(pose.position[1], 1600.0f, 1e-3f);
        EXPECT_NEAR(pose.position[2], -500.0f, 1e-3f);
        EXPECT_NEAR(pose.orientation[3], 1.0f, 1e-6f);
        EXPECT_EQ(runtime.Observed().predictionSeconds, 0.011f);
        EXPECT_TRUE(tracking.IsPoseValid(0));
    }
    EXPECT_EQ(runtime.Observed().shutdowns, runtime.Observed().inits) << "the service's end shuts the runtime down";
}

TEST_F(LighthouseHmdTest, RuntimeThatCannotStartFailsTheSetUp)
{
    // The script makes the runtime's init fail, so InitHmdTracking must report the failure, log it
    // and leave Lighthouse unconnected.
    platform::SimulatedLighthouseRuntime runtime(Script("fail init 108"), [] { return 1.0; });
    InstalledRuntime installed(runtime);
    VRTrackingImpl tracking(&settings_, nullptr);
    context_.tracking = &tracking;
    EXPECT_EQ(setup::InitHmdTracking(context_, nullptr, false), VRTrackingError_InitFailed);
    EXPECT_FALSE(tracking.IsTrackingSystemConnected(TrackingSystem_Lighthouse));
    EXPECT_TRUE(log_.Contains(test::kError, "Tracking", "Failed to initialize Lighthouse tracking system."));
}

}  // namespace
}  // namespace qarnix
