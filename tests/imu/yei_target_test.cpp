// The YEI source as the tracking service drives it: Init with its failures, port discovery,
// tracking a simulated sensor end to end, history, settings reload and the tuning loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/imu/recording_client.h"
#include "tests/settings/log_capture.h"
#include "tools/yei_sim/yei_simulator.h"
#include "math/quat.h"
#include "math/scalar.h"
#include "tracking/imu/yei_target.h"
#include "tracking/tracking_system_factory.h"

namespace qarnix {
namespace {

// Counted in 1 ms sleeps by WaitForSamples, so the limit is about ten seconds of polling.
constexpr int kWaitMs = 10000;  // bound of every wait; reached only when something is broken

// Creates a fresh uniquely named directory under /tmp on construction and deletes it with all its
// contents on destruction, so each test's discovery directory holds only what the test puts there.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/qarnix_yei_XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a writable
        // local array rather than a string literal.
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A settings store preloaded with the default document; tests then override individual keys before
// handing it to the target.
struct Settings {
    Settings() { store.LoadDefaults(kDefaultSettingsDocument); }
    VRSettingsImpl store;
};

TEST(YeiTarget, IsTheBuiltInSourceForSystemOne) {
    auto source = CreateTrackingSystem(TrackingSystem_Yei);
    ASSERT_NE(source, nullptr);
    EXPECT_NE(dynamic_cast<YeiTarget*>(source.get()), nullptr);
}

// Each case checks four things together: Init's result, the connection state, the logged error
// text and that no pose is available afterwards.
TEST(YeiTarget, InitFailures) {
    TempDir emptyById;
    struct Case {
        const char* name;
        const char* port;          // null: not set in the user layer
        bool withDefaults;         // the default document gives a stream period of 0
        bool initResult, connected;
        const char* error;
    } cases[] = {
        {"no port, no device", "", true, false, false, "Init: IMU not connected."},
        {"no stream period", "/dev/null", false, false, false, "Init: Stream period setting has not been set."},
        {"wrong port", "/nonexistent/ttyYEI", true, true, false, "Yei cannot initialize:  wrong port."},
        {"not a terminal", "/dev/null", true, true, false, "Yei cannot initialize:  wrong port."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        VRSettingsImpl settings;
        if (c.withDefaults) settings.LoadDefaults(kDefaultSettingsDocument);
        settings.SetString("Tracking/Yei/PortName", c.port);
        YeiTarget target;
        // An empty discovery directory means the no-port case cannot pick up any sensor that
        // happens to be attached to the host.
        target.SetDiscoveryDirectory(emptyById.Path());
        // In the table the first two cases fail Init outright, while the two bad-port cases return
        // true yet stay unconnected, so a true Init alone does not mean a sensor is open.
        EXPECT_EQ(target.Init(&settings), c.initResult);
        EXPECT_EQ(target.IsConnected(), c.connected);
        EXPECT_TRUE(log.Has(" ERROR ", "YEI", c.error)) << log.All();
        Pose pose;
        // No sample was ever read in any case, so index 0 has no pose to return.
        EXPECT_FALSE(target.GetPose(0, pose));
    }
}

// A target tracking the simulator through a real pseudo-terminal.
class TrackedYei : public ::testing::Test {
protected:
    // Unpaced streaming sends packets as fast as the pseudo-terminal accepts them, and the limit
    // stops the simulator after that many packets. A failed ASSERT here only leaves this helper,
    // so the calling test keeps running.
    void StartSimulator(double yawDegPerSecond, uint64_t packets) {
        sim_ = std::make_unique<yeisim::YeiSimulator>(yeisim::MakeConstantYawMotion(yawDegPerSecond));
        std::string error;
        ASSERT_TRUE(sim_->OpenPty(&error)) << error;
        sim_->SetPaced(false);
        sim_->SetPacketLimit(packets);
        ASSERT_TRUE(sim_->Start());
    }
    // Bounded wait until the target's reader has handed over count samples.
    bool WaitForSamples(YeiTarget& target, uint64_t count) {
        // Polls once per millisecond; the result comes from the final check, so a count reached on
        // the last iteration still counts as success.
        for (int i = 0; i < kWaitMs && target.Reader()->PacketsRead() < count; ++i) usleep(1000);
        return target.Reader()->PacketsRead() >= count;
    }

    // gtest builds a new fixture for every test, so each test starts from the untouched default
    // document.
    Settings settings_;
    std::unique_ptr<yeisim::YeiSimulator> sim_;
};

TEST_F(TrackedYei, TracksAConstantYawThroughTheFilters) {
    // 4 s of 30°/s yaw at 1 kHz, streamed as fast as the terminal takes it. After Madgwick's
    // warm-up the headset orientation is within 1° of the truth at the last sample.
    constexpr double kYawDegPerSecond = 30.0;
    // At a 1000 µs period, 4000 packets cover 4 s of motion.
    constexpr uint64_t kPackets = 4000;
    constexpr uint32_t kPeriodUs = 1000;
    StartSimulator(kYawDegPerSecond, kPackets);
    settings_.store.SetString("Tracking/Yei/PortName", sim_->TerminalPath().c_str());
    settings_.store.SetInt32("Tracking/Yei/ImuStreamPeriod", kPeriodUs);

    YeiTarget target;
    ASSERT_TRUE(target.Init(&settings_.store));
    ASSERT_TRUE(target.IsConnected());
    ASSERT_TRUE(WaitForSamples(target, kPackets));

    Pose pose;
    ASSERT_TRUE(target.GetPose(0, pose));
    // The last sample has index 3999, so t = 3999 × 1000 × 1e-6 = 3.999 s and yaw = 30° × 3.999 ≈
    // 119.97°, about 2.094 rad.
    const double yaw = kYawDegPerSecond * kDegToRadOf<double> * ((kPackets - 1) * kPeriodUs * 1e-6);
    // Half-angle form of a rotation about y: the sine goes in the second slot and the cosine in
    // the last.
    const Quat truth{0.0f, float(std::sin(yaw / 2)), 0.0f, float(std::cos(yaw / 2))};
    const Quat got{pose.orientation[0], pose.orientation[1], pose.orientation[2], pose.orientation[3]};
    EXPECT_LT(AngleBetween(got, truth) * 180.0f / kPi, 1.0f);
    // The expected rate is 30°/s in radians divided by 1000, about 5.236e-4, which puts angular
    // velocity in radians per millisecond.
    EXPECT_NEAR(pose.angularVelocity[1], kYawDegPerSecond * kDegToRadOf<double> / 1000.0, 1e-7);
    // The IMU supplies orientation only, so the position stays at zero.
    EXPECT_EQ(pose.position[0], 0.0f);

    std::vector<PoseSample> history;
    target.GetPoseHistory(0, history);
    // 4000 samples are enough to fill the ring, so the history holds exactly kImuRingSize entries.
    ASSERT_EQ(history.size(), imu::kImuRingSize);
    // Entries run from oldest to newest, and equal timestamps are allowed.
    for (size_t i = 1; i < history.size(); ++i) EXPECT_LE(history[i - 1].timestamp, history[i].timestamp);
    // The newest history entry is the same sample that GetPose returned.
    EXPECT_EQ(history.back().timestamp, pose.timestamp);

    // The reload empties the rings: no pose until the next sample.
    target.UpdateSettings(&settings_.store);
    EXPECT_FALSE(target.GetPose(0, pose));
    history.clear();
    target.GetPoseHistory(0, history);
    EXPECT_TRUE(history.empty());
}

// PortName is never set here, so Init must find the port by scanning the discovery directory for
// the symlink.
TEST_F(TrackedYei, FindsTheSensorByItsDeviceIdWhenNoPortIsSet) {
    StartSimulator(0.0, 100);
    TempDir byId;
    const std::string link = byId.Path() + "/usb-YEI_Technology_3_Space_Embedded_Sensor_0001-if00";
    ASSERT_EQ(symlink(sim_->TerminalPath().c_str(), link.c_str()), 0);
    settings_.store.SetInt32("Tracking/Yei/ImuStreamPeriod", 1000);
    settings_.store.SetInt32("Tracking/Yei/Filter", 9);  // out of range: Madgwick

    test::LogCapture log;
    YeiTarget target;
    target.SetDiscoveryDirectory(byId.Path());
    ASSERT_TRUE(target.Init(&settings_.store));
    EXPECT_TRUE(target.IsConnected());
    // PortName reports the symlink path as found, not the terminal it resolves to.
    EXPECT_EQ(target.PortName(), link);
    // The connect message names the port, the stream period and the filter, and filter value 9 is
    // reported as Madgwick.
    EXPECT_TRUE(log.Has(" INFO  ", "YEI",
                        "Connecting to YEI on port \"" + link + "\" with a stream period of 1000 using the Madgwick filter."))
        << log.All();
    EXPECT_TRUE(log.Has(" INFO  ", "YEI", "IMU reading has started."));
    ASSERT_TRUE(WaitForSamples(target, 100));
    Pose pose;
    EXPECT_TRUE(target.GetPose(0, pose));
}

// Exposes the pipeline of an ImuClient to check what the settings loads put there.
class TuningClient : public ImuClient {
public:
    // Settings are read from keys under the given prefix, which is why the tests below set
    // Tracking/Yei/ keys.
    TuningClient() : ImuClient("Tracking/Yei/", imu::kFilterCount) {}
    void Load(IVRSettings* s, const VRSettingsImpl* hardware = nullptr) { LoadImuSettings(s, hardware); }
    void Reload(IVRSettings* s) { ReloadImuSettings(s); }
    imu::ImuPipeline& Pipeline() { return pipeline_; }

protected:
    // Returns a default Quat; these tests look only at what the settings loads write into the
    // pipeline.
    Quat ImuReferenceOrientation() const override { return {}; }
};

// Traced: Kp 8 and Ki 6 both become 5, so Mahony gains are clamped to at most 5. offset_y of 90°
// still produces a π/2 mounting about y even though the invalid offsetOrder "xyw" is logged. Unset
// magnetometer scales stay at 1.
TEST(ImuClientSettings, LoadsTuningClampsMahonyGainsAndKeepsTheMountingRotation) {
    Settings s;
    s.store.SetFloat("Tracking/Yei/Mahone2Kp", 8.0f);
    s.store.SetFloat("Tracking/Yei/Mahone2Ki", 6.0f);
    s.store.SetFloat("Tracking/Yei/GyroBiasY", 0.01f);
    s.store.SetFloat("Tracking/Yei/MagnScaleZ", 2.0f);
    s.store.SetFloat("Tracking/Yei/ComDist", 95.5f);
    s.store.SetFloat("Tracking/Yei/offset_y", 90.0f);
    s.store.SetString("Tracking/Yei/offsetOrder", "xyw");

    test::LogCapture log;
    TuningClient client;
    client.Load(&s.store);
    const imu::ImuTuning& t = client.Pipeline().tuning;
    EXPECT_EQ(t.mahonyTwoKp, 5.0f);
    EXPECT_EQ(t.mahonyTwoKi, 5.0f);
    EXPECT_EQ(t.madgwickGain, 0.2f);  // the default document's gain
    EXPECT_TRUE(t.useMagnetometer);
    EXPECT_EQ(t.gyroBias.y, 0.01f);
    EXPECT_EQ(t.magnScale.x, 1.0f);
    EXPECT_EQ(t.magnScale.z, 2.0f);
    EXPECT_EQ(client.Pipeline().filter.beta, 1000.0f);
    EXPECT_TRUE(log.Has(" ERROR ", "YEI", "Invalid offsetOrder setting"));
    // The center of mass distance is logged with three decimals: 95.5 appears as 95.500mm.
    EXPECT_TRUE(log.Has(" INFO  ", "YEI", "Using 95.500mm for IMU's center of mass distance."));
    const Quat mounted = AxisAngle({0, 1, 0}, kPi / 2);
    EXPECT_LT(AngleBetween(t.mounting, mounted), 1e-5f);

    // A reload re-reads the gains but not the mounting rotation, and empties the rings.
    client.Pipeline().rings.count = 3;
    s.store.SetFloat("Tracking/Yei/offset_y", 0.0f);
    s.store.SetFloat("Tracking/Yei/MadgwickGain", 0.5f);
    client.Reload(&s.store);
    EXPECT_EQ(client.Pipeline().tuning.madgwickGain, 0.5f);
    EXPECT_EQ(client.Pipeline().rings.count, 0u);
    // Even a second full Load after offset_y was set to 0 keeps the π/2 mounting from the first
    // load.
    client.Load(&s.store);
    EXPECT_LT(AngleBetween(client.Pipeline().tuning.mounting, mounted), 1e-5f);
}

// The HMD store wins for calibration keys it holds: GyroBiasX becomes 0.02 instead of 0.5.
// GyroBiasY, absent there, comes from the main store as 0.25. offset_z 90 with order ZYX gives π/2
// about z.
TEST(ImuClientSettings, CalibrationComesFromTheHmdSettingsWhenTheyHoldIt) {
    Settings s;
    s.store.SetFloat("Tracking/Yei/GyroBiasX", 0.5f);
    s.store.SetFloat("Tracking/Yei/GyroBiasY", 0.25f);
    s.store.SetFloat("Tracking/Yei/MadgwickGain", 0.3f);
    VRSettingsImpl hmd;
    hmd.LoadJson(R"({"Tracking": {"Yei": {"GyroBiasX": 0.02, "offset_z": 90, "offsetOrder": "ZYX", "MadgwickGain": 9}}})");
    TuningClient client;
    client.Load(&s.store, &hmd);
    const imu::ImuTuning& t = client.Pipeline().tuning;
    EXPECT_EQ(t.gyroBias.x, 0.02f);
    EXPECT_EQ(t.gyroBias.y, 0.25f);
    EXPECT_EQ(t.madgwickGain, 0.3f);  // tuning is not calibration: the main store's
    EXPECT_LT(AngleBetween(t.mounting, AxisAngle({0, 0, 1}, kPi / 2)), 1e-5f);
}

TEST(ImuPoseFromRings, AngularAccelerationIsAveragedOnceMoreThanFiveSamplesAreStored) {
    imu::ImuRings rings;
    for (uint32_t i = 0; i < 6; ++i) {
        rings.angularChange[i] = {float(i + 1), 0.0f, 0.0f};
        // Timestamps of 1999, 2999, … µs convert to 1, 2, … ms, so the conversion truncates rather
        // than rounds.
        rings.timestampUs[i] = 1000 * (i + 1) + 999;
        rings.writeIndex = i + 1;
        rings.count = i + 1;
        Pose pose;
        ASSERT_TRUE(imu::FillPoseFromRings(rings, true, pose));
        // up to five samples: the newest alone; six: the mean of changes 3, 4, 5, 6.
        const float expected = rings.count > 5 ? 4.5f : float(i + 1);
        EXPECT_FLOAT_EQ(pose.angularAcceleration[0], expected / 1000.0f);
        EXPECT_EQ(pose.timestamp, uint64_t(i + 1));  // whole milliseconds
    }
    Pose pose;
    // With averaging off, only the newest change, 6, is used even though six samples are stored.
    imu::FillPoseFromRings(rings, false, pose);
    EXPECT_FLOAT_EQ(pose.angularAcceleration[0], 6.0f / 1000.0f);
    // Empty rings yield no pose.
    EXPECT_FALSE(imu::FillPoseFromRings(imu::ImuRings{}, true, pose));
}

}  // namespace
}  // namespace qarnix
