// InitHmdTracking with an optical headset: the tracking service creates the
// PhaseSpace source through its factory, which connects to the simulator and turns
// the trackers file into a server tracker that then reports the headset's pose.
#include <gtest/gtest.h>

#include <thread>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/owl/sim_fixture.h"
#include "tests/tracking/test_env.h"
#include "tracking/optical/phase_space_texts.h"
#include "tracking/tracking_service.h"
#include "tracking/tracking_setup.h"

namespace qarnix {
namespace {

TEST(PhaseSpaceHmdTracking, TrackersFileMakesTheHeadsetsRigidBody) {
    test::TempEnv env;
    test::LogCapture log;
    owlsim::ServerConfig config;
    owlsim::RigidMotion still;
    still.center[0] = 100;
    still.radiusMm = 0;
    still.yawDegPerS = 0;
    config.script.rigids[3] = still;  // the tracker id of the trackers file
    auto server = owltest::StartServer(config);
    ASSERT_TRUE(server);

    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    settings.SetString("HmdTrackingType", "PhaseSpace");
    settings.SetString("Tracking/HmdImu", "Yei");  // named by every headset, unused by an optical one
    settings.SetString(phasespace::kKeyIpAddress, owltest::ServerName(*server).c_str());
    {
        VRTrackingImpl tracking(&settings, nullptr);
        TrackingSetupContext context;
        context.tracking = &tracking;
        context.settings = &settings;
        context.sdkDirectory = std::string(QARNIX_TEST_DATA_DIR) + "/tracking/";
        context.devicesDirectory = (env.Dir() / "appdata").string() + "/";
        ASSERT_EQ(setup::InitHmdTracking(context, "trackers_good.json", false), VRTrackingError_None);
        EXPECT_TRUE(tracking.IsTrackingSystemConnected(TrackingSystem_PhaseSpace));
        uint32_t hmd = 99;
        ASSERT_EQ(tracking.GetHmdRigidId(&hmd), VRTrackingError_None);
        ASSERT_TRUE(server->WaitForCommand("assignmarker"));
        auto commands = server->Commands();
        bool created = false;
        for (auto& c : commands) created |= c.name == "createtracker" && c.text == "id=3 type=rigid name=3";
        EXPECT_TRUE(created);

        Pose pose;
        EVRTrackingError result = VRTrackingError_PoseUnavailable;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (result != VRTrackingError_None && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            result = tracking.GetHmdPose(&pose, 0, true);
        }
        ASSERT_EQ(result, VRTrackingError_None);
        // The simulator holds the body at (100, 1600, 0); this system sees it turned about Y.
        EXPECT_NEAR(pose.position[0], -100.0f, 1e-2f);
        EXPECT_NEAR(pose.position[1], 1600.0f, 1e-2f);
        EXPECT_NEAR(pose.position[2], 0.0f, 1e-2f);
    }
    // The service shut the source down: the server saw the run end.
    EXPECT_TRUE(server->WaitForCommand("done"));

}

}  // namespace
}  // namespace qarnix
