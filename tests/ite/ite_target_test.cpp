// The ITE source as the tracking service drives it: Init with its settings, log lines and
// start-up failures, and tracking a simulated yaw through events and through polling.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "platform/simulated_ite_sensor.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/settings/log_capture.h"
#include "math/quat.h"
#include "tracking/imu/ite_reader.h"
#include "tracking/imu/ite_target.h"
#include "tracking/tracking_service.h"
#include "tracking/tracking_system_factory.h"

namespace qarnix {
namespace {

namespace sensors = platform::sensors;

constexpr int kWaitMs = 20000;  // bound of every wait; reached only when something is broken

struct Settings {
    Settings() { store.LoadDefaults(kDefaultSettingsDocument); }
    VRSettingsImpl store;
};

std::shared_ptr<sensors::SimulatedSensorApi> Simulated(sensors::SimulatedIteFaults faults = {}) {
    sensors::SimulatedIteConfig config;
    config.paced = false;
    config.faults = faults;
    return std::make_shared<sensors::SimulatedSensorApi>(config);
}

TEST(IteTarget, IsTheBuiltInSourceForSystemTwo) {
    auto source = CreateTrackingSystem(TrackingSystem_Ite);
    ASSERT_NE(source, nullptr);
    EXPECT_NE(dynamic_cast<IteTarget*>(source.get()), nullptr);
}

TEST(IteTarget, StartUpFailures) {
    struct Case {
        const char* name;
        sensors::SimulatedIteFaults faults;
        bool events;
    } cases[] = {
        {"manager refused by policy", {.managerRefusedByPolicy = true}, true},
        {"no sensor", {.noSensor = true}, false},
        {"another maker's sensor", {.wrongManufacturer = true}, false},
        {"event sink refused", {.eventSinkRefused = true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        Settings s;
        s.store.SetBool("Tracking/Ite/ComEvents", c.events);
        auto api = Simulated(c.faults);
        IteTarget target(api);
        EXPECT_FALSE(target.Init(&s.store));
        EXPECT_FALSE(target.IsConnected());
        EXPECT_TRUE(log.Has(" INFO  ", "ITE", "Trying to connect to ITE IMU")) << log.All();
        EXPECT_TRUE(log.Has(" ERROR ", "ITE", "Failed to connect to ITE IMU.")) << log.All();
        EXPECT_EQ(api->InitializeBalance(), 0);  // nothing left set up
        Pose pose;
        EXPECT_FALSE(target.GetPose(0, pose));
    }
}

TEST(IteTarget, TheTrackingServiceDropsASourceThatCannotConnect) {
    auto previous = sensors::InstallSensorApi(Simulated({.noSensor = true}));
    test::LogCapture log;
    Settings s;
    VRTrackingImpl tracking(&s.store, nullptr);
    EXPECT_EQ(tracking.AddTrackingSystem(TrackingSystem_Ite, false), VRTrackingError_InitFailed);
    EXPECT_TRUE(log.Has(" ERROR ", "Tracking", "Failed to initialize ITE tracking system.")) << log.All();
    EXPECT_FALSE(tracking.IsTrackingSystemConnected(TrackingSystem_Ite));
    sensors::InstallSensorApi(previous);
}

TEST(IteTarget, InitReadsItsSettings) {
    test::LogCapture log;
    Settings s;
    s.store.SetInt32("Tracking/Ite/EventsIntervalMs", 4);
    s.store.SetInt32("Tracking/Ite/Filter", 3);  // neither Madgwick nor Mahony: Madgwick
    s.store.SetFloat("Tracking/Ite/ComDist", 12.5f);
    auto api = Simulated();
    IteTarget target(api);
    ASSERT_TRUE(target.Init(&s.store));
    EXPECT_TRUE(target.IsConnected());
    EXPECT_TRUE(log.Has(" INFO  ", "ITE", "ITE IMU reading has started.")) << log.All();
    EXPECT_TRUE(log.Has(" INFO  ", "ITE", "Using 12.500mm for IMU's center of mass distance.")) << log.All();
    EXPECT_TRUE(api->IteSensor().HasEventSink());  // ComEvents of the default settings

    // The first report resets to the configured interval; the next one is the first sample.
    api->IteSensor().AllowReports(2);
    ASSERT_TRUE(api->IteSensor().WaitForReports(2, kWaitMs));
    EXPECT_EQ(api->IteSensor().IntervalChanges(), std::vector<uint32_t>{4});
    EXPECT_TRUE(log.Has(" INFO  ", "ITE READER", "Resetting TS and interval to 4")) << log.All();
    Pose pose;
    ASSERT_TRUE(target.GetPose(0, pose));
    EXPECT_EQ(pose.orientation[3], 1.0f);  // the first sample starts the filter at identity
}

TEST(IteTarget, AngularAccelerationIsTheNewestChangeAlone) {
    Settings s;
    auto api = Simulated();
    IteTarget target(api);
    ASSERT_TRUE(target.Init(&s.store));
    // Six samples 1 ms apart whose x rate grows by 1, 2, 3, ... rad/s: the changes differ, so a
    // mean over the newest four (0.0035) would differ from the newest change alone (0.005).
    float rate = 0.0f;
    for (uint32_t i = 0; i < 6; ++i) {
        rate += float(i);
        imu::ImuSample sample;
        sample.gyro = {rate, 0.0f, 0.0f};
        sample.accel = {0.0f, 1.0f, 0.0f};
        sample.timestampUs = 1000 * (i + 1);
        target.HandleImuSample(sample);
    }
    Pose pose;
    ASSERT_TRUE(target.GetPose(0, pose));
    EXPECT_FLOAT_EQ(pose.angularAcceleration[0], 0.001f * 5.0f / 1000.0f);
    EXPECT_FLOAT_EQ(pose.angularVelocity[0], 15.0f / 1000.0f);
    EXPECT_EQ(pose.timestamp, 6u);
}

// A sensor turning at a constant yaw rate, with a jittering report interval and every 500th
// report 12 ms late; unpaced, so the test lets it run as fast as the reader takes reports.
struct TrackingCase {
    const char* name;
    bool events;
    int32_t filter;
};

class IteTracking : public ::testing::TestWithParam<TrackingCase> {};

TEST_P(IteTracking, FollowsASimulatedYaw) {
    constexpr double kYawDegPerSecond = 30.0;
    constexpr uint64_t kReports = 4001;  // the reset's report and 4 s of samples at 1 kHz
    constexpr float kToleranceDeg = 1.0f;
    sensors::SimulatedIteConfig config;
    config.paced = false;
    config.motion = yeisim::MakeConstantYawMotion(kYawDegPerSecond);
    config.jitterUs = 100;
    config.lateEvery = 500;
    config.lateByUs = 12000;
    auto api = std::make_shared<sensors::SimulatedSensorApi>(config);

    test::LogCapture log;
    Settings s;
    s.store.SetInt32("Tracking/Ite/EventsIntervalMs", 1);
    s.store.SetBool("Tracking/Ite/ComEvents", GetParam().events);
    s.store.SetInt32("Tracking/Ite/Filter", GetParam().filter);
    IteTarget target(api);
    ASSERT_TRUE(target.Init(&s.store));
    api->IteSensor().AllowReports(kReports);
    ASSERT_TRUE(api->IteSensor().WaitForReports(kReports, kWaitMs));
    // A fetched report is handed out before the reader has run it through the filters.
    for (int i = 0; i < kWaitMs && target.Reader()->ReportsProcessed() < kReports; ++i) usleep(1000);
    ASSERT_EQ(target.Reader()->ReportsProcessed(), kReports);

    Pose pose;
    ASSERT_TRUE(target.GetPose(0, pose));
    const uint64_t lastUs = api->IteSensor().LastReportTimeUs();
    EXPECT_EQ(pose.timestamp, lastUs / 1000);  // the counter's timestamps are the sensor's time
    const Quatd truth = api->IteSensor().TrueOrientationAt(lastUs);
    const Quat want{float(truth.x), float(truth.y), float(truth.z), float(truth.w)};
    const Quat got{pose.orientation[0], pose.orientation[1], pose.orientation[2], pose.orientation[3]};
    EXPECT_LT(AngleBetween(got, want) * 180.0f / kPi, kToleranceDeg);
    EXPECT_NEAR(pose.angularVelocity[1], kYawDegPerSecond * kDegToRad / 1000.0, 2e-6);
    // The late reports are seen as such.
    EXPECT_TRUE(log.All().find("Large delta") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, IteTracking,
                         ::testing::Values(TrackingCase{"EventsMadgwick", true, ITE_FILTER_MADGWICK},
                                           TrackingCase{"PollingMahony", false, ITE_FILTER_MAHONE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qarnix
