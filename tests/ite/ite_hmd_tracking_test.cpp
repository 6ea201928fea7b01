// InitHmdTracking with the headset's own ITE sensor: the tracking service adds the ITE source,
// which finds the simulated sensor through the sensor interface, and the headset's pose
// follows the sensor's yaw.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "platform/simulated_ite_sensor.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/settings/log_capture.h"
#include "tests/support/test_dirs.h"
#include "math/quat.h"
#include "tracking/imu/ite_reader.h"
#include "tracking/imu/ite_target.h"
#include "tracking/tracking_service.h"
#include "tracking/tracking_setup.h"

namespace qarnix {
namespace {

namespace sensors = platform::sensors;

constexpr int kWaitMs = 20000;  // bound of every wait; reached only when something is broken

TEST(IteHmdTracking, TheHeadsetFollowsTheSensorAlone) {
    constexpr double kYawDegPerSecond = -45.0;
    constexpr uint64_t kReports = 2001;  // the reset's report and 2 s of samples
    test::TestDirs dirs;
    sensors::SimulatedIteConfig config;
    config.paced = false;
    config.motion = yeisim::MakeConstantYawMotion(kYawDegPerSecond);
    auto api = std::make_shared<sensors::SimulatedSensorApi>(config);
    auto previous = sensors::InstallSensorApi(api);

    test::LogCapture log;
    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    settings.SetString("HmdTrackingType", "Imu");
    settings.SetString("Tracking/HmdImu", "Ite");
    settings.SetInt32("Tracking/Ite/EventsIntervalMs", 1);
    {
        VRTrackingImpl tracking(&settings, nullptr);
        TrackingSetupContext context;
        context.tracking = &tracking;
        context.settings = &settings;
        context.devicesDirectory = "/nonexistent/";
        ASSERT_EQ(setup::InitHmdTracking(context, nullptr, false), VRTrackingError_None) << log.All();
        EXPECT_TRUE(log.Has(" INFO  ", "Tracking", "Adding ITE tracking system.")) << log.All();
        EXPECT_TRUE(tracking.IsTrackingSystemConnected(TrackingSystem_Ite));
        int32_t filter = -1;
        EXPECT_EQ(settings.GetInt32("Tracking/Ite/Filter", &filter), SettingSource_User);  // written back by InitIte

        auto* target = dynamic_cast<IteTarget*>(tracking.System(TrackingSystem_Ite));
        ASSERT_NE(target, nullptr);
        api->IteSensor().AllowReports(kReports);
        ASSERT_TRUE(api->IteSensor().WaitForReports(kReports, kWaitMs));
        for (int i = 0; i < kWaitMs && target->Reader()->ReportsProcessed() < kReports; ++i) usleep(1000);

        Pose pose;
        ASSERT_EQ(tracking.GetHmdPose(&pose, 0, false), VRTrackingError_None);
        const Quatd truth = api->IteSensor().TrueOrientationAt(api->IteSensor().LastReportTimeUs());
        const Quat want{float(truth.x), float(truth.y), float(truth.z), float(truth.w)};
        const Quat got{pose.orientation[0], pose.orientation[1], pose.orientation[2], pose.orientation[3]};
        EXPECT_LT(AngleBetween(got, want) * 180.0f / kPi, 1.0f);
    }
    // The tracking service's end stopped the reader: the sensor is free again.
    EXPECT_FALSE(api->IteSensor().HasEventSink());
    EXPECT_EQ(api->InitializeBalance(), 0);
    sensors::InstallSensorApi(previous);
}

}  // namespace
}  // namespace qarnix
