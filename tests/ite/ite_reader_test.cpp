// The ITE reader against the simulated sensor: its object basics, the sample path driven report
// by report (counter timestamps, reset, detach, large deltas, the interval-rate hack), and a
// refused interval change.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/simulated_ite_sensor.h"
#include "tests/imu/recording_client.h"
#include "tests/settings/log_capture.h"
#include "tracking/imu/ite_reader.h"

namespace qarnix {
namespace {

namespace sensors = platform::sensors;
namespace ite = platform::sensors::ite;

constexpr uint32_t kTicksPerUs = 8;
constexpr uint32_t kIntervalMs = 10;

// An unpaced simulated sensor that makes no report by itself: the test hands reports to the
// reader as the sensor would.
sensors::SimulatedIteConfig Quiet(sensors::SimulatedIteFaults faults = {}) {
    sensors::SimulatedIteConfig config;
    config.paced = false;
    config.faults = faults;
    return config;
}

struct ReleaseReader {
    void operator()(IteReader* r) const { r->Release(); }
};
using ReaderRef = std::unique_ptr<IteReader, ReleaseReader>;

class IteSamplePath : public ::testing::Test {
protected:
    void Start(bool intervalRateHack, bool useEvents = true) {
        reader_.reset(new IteReader(api_));
        reader_->Configure(kIntervalMs, useEvents, intervalRateHack);
        ASSERT_TRUE(reader_->Start());
        reader_->SetClient(&client_);
        reader_->RequestReset();
    }
    // A report whose counter is the given number of microseconds after the previous one.
    void ReportAfter(uint32_t microseconds) {
        counter_ = (counter_ - microseconds * kTicksPerUs) & ite::kCounterMask;
        sensors::SimulatedDataReport report;
        report.Set(ite::kCounter, sensors::PropValue::UInt32(counter_));
        for (int axis = 0; axis < 3; ++axis) {
            report.Set(ite::kAccel[axis], sensors::PropValue::UInt32(axis == 1 ? 0x0004 : 0));
            report.Set(ite::kMagn[axis], sensors::PropValue::UInt32(0));
            report.Set(ite::kGyro[axis], sensors::PropValue::UInt32(0x0A41));
        }
        EXPECT_EQ(reader_->OnDataUpdated(&Sensor(), &report), sensors::kOk);
    }
    sensors::SimulatedIteSensor& Sensor() { return api_->IteSensor(); }

    std::shared_ptr<sensors::SimulatedSensorApi> api_ = std::make_shared<sensors::SimulatedSensorApi>(Quiet());
    test::RecordingClient client_;
    test::LogCapture log_;
    ReaderRef reader_;
    uint32_t counter_ = 0x345678;
};

TEST_F(IteSamplePath, ResetThenCounterTimestamps) {
    Start(false);
    // The first report only resets: the configured interval is set, no sample is handed over.
    ReportAfter(0);
    EXPECT_TRUE(log_.Has(" INFO  ", "ITE READER", "Resetting TS and interval to 10")) << log_.All();
    EXPECT_EQ(Sensor().IntervalChanges(), std::vector<uint32_t>{kIntervalMs});
    EXPECT_TRUE(client_.Samples().empty());

    // After the reset the counter is taken from its top: the next timestamp is the counter's
    // distance from there, then it advances report by report, through the counter's wrap.
    counter_ = ite::kCounterMask;
    ReportAfter(1000);
    ReportAfter(1);
    ReportAfter(2'096'000);
    ReportAfter(1000);  // the 24-bit counter wraps here, 2.097 s after its top
    const auto samples = client_.Samples();
    ASSERT_EQ(samples.size(), 4u);
    const uint32_t expected[] = {1000, 1001, 2'097'001, 2'098'001};
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i].timestampUs, expected[i]) << i;
    EXPECT_NEAR(samples[0].gyro.x, 1015.2439 * M_PI / 180.0, 1e-4);
    EXPECT_FLOAT_EQ(samples[0].accel.y, 1.0f);
    EXPECT_EQ(samples[0].orientation.w, 1.0f);  // no orientation of its own
}

TEST_F(IteSamplePath, LargeDeltaIsLoggedAbove9900Microseconds) {
    Start(false);
    ReportAfter(0);   // reset
    ReportAfter(1000);
    ReportAfter(9900);
    EXPECT_FALSE(log_.Has("WARNING", "ITE READER", "Large delta 9900!  ITE sensor is not respecting time intervals."));
    ReportAfter(9901);
    EXPECT_TRUE(log_.Has("WARNING", "ITE READER", "Large delta 9901!  ITE sensor is not respecting time intervals."))
        << log_.All();
    EXPECT_EQ(client_.Samples().size(), 3u);
    EXPECT_EQ(Sensor().IntervalChanges().size(), 1u);  // the reset's alone: the hack is off
}

TEST_F(IteSamplePath, IntervalRateHackSwitchesToTwoMillisecondsAndBack) {
    Start(true);
    ReportAfter(0);     // report 1: reset to 10 ms
    ReportAfter(1000);  // 2: first delta, compared with itself
    ReportAfter(9900);  // 3: not late enough
    EXPECT_EQ(Sensor().IntervalChanges(), std::vector<uint32_t>{kIntervalMs});
    ReportAfter(9901);  // 4: late, the interval is not 2: switch to 2
    EXPECT_TRUE(log_.Has("WARNING", "ITE READER", "REPORT #4 | Delta 9901 | CI 10 | MI 1 ")) << log_.All();
    EXPECT_TRUE(log_.Has("WARNING", "ITE READER", "Resetting interval to 2"));
    EXPECT_EQ(Sensor().CurrentIntervalMs(), 2u);
    ReportAfter(2000);  // 1 since the change: at 2 ms, back to the configured interval
    EXPECT_TRUE(log_.Has("WARNING", "ITE READER", "REPORT #1 | Delta 2000 | CI 2 | MI 1 ")) << log_.All();
    EXPECT_TRUE(log_.Has("WARNING", "ITE READER", "Resetting interval to 10"));
    EXPECT_EQ(Sensor().IntervalChanges(), (std::vector<uint32_t>{kIntervalMs, 2, kIntervalMs}));
    // With the hack on, a large delta is not reported as such.
    EXPECT_FALSE(log_.Has("WARNING", "ITE READER", "Large delta 9901!  ITE sensor is not respecting time intervals."));
    EXPECT_EQ(client_.Samples().size(), 4u);
}

TEST_F(IteSamplePath, DetachDropsTheClient) {
    Start(false);
    ReportAfter(0);
    ReportAfter(1000);
    reader_->SetClient(nullptr);
    ReportAfter(1000);  // drops the client, no sample
    ReportAfter(1000);
    EXPECT_EQ(client_.Samples().size(), 1u);
}

TEST_F(IteSamplePath, ARefusedIntervalChangeIsWrittenToTheConsoleAndReturned) {
    sensors::SimulatedIteFaults faults;
    faults.intervalChangeFails = true;
    api_ = std::make_shared<sensors::SimulatedSensorApi>(Quiet(faults));
    Start(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader_->SetReportInterval(5), sensors::kAccessDenied);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nSetting current report interval failed with error 0x80070005\n");
    // The reset goes on regardless: the timestamp restarts, no sample.
    testing::internal::CaptureStderr();
    ReportAfter(0);
    ReportAfter(1000);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(client_.Samples().size(), 1u);
    EXPECT_EQ(Sensor().CurrentIntervalMs(), 10u);
}

TEST(IteReaderObject, QueryInterfaceAnswersTheObjectBasicsAndTheSensorEvents) {
    auto api = std::make_shared<sensors::SimulatedSensorApi>(Quiet());
    ReaderRef reader(new IteReader(api));
    const sensors::Guid other{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* name;
        sensors::Guid id;
        sensors::HResult result;
    } cases[] = {
        {"object basics", sensors::kUnknownInterfaceId, sensors::kOk},
        {"sensor events", sensors::kSensorEventsInterfaceId, sensors::kOk},
        {"anything else", other, sensors::kNoInterface},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(reader->QueryInterface(c.id, &object), c.result);
        if (c.result == sensors::kOk) {
            EXPECT_EQ(object, static_cast<sensors::SensorEvents*>(reader.get()));
            EXPECT_EQ(reader->Release(), 1u);  // the reference the answer added
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(reader->QueryInterface(sensors::kSensorEventsInterfaceId, nullptr), sensors::kPointer);
    EXPECT_EQ(reader->OnStateChanged(nullptr, sensors::SensorState::Ready), sensors::kInvalidArg);
    EXPECT_EQ(reader->OnStateChanged(&api->IteSensor(), sensors::SensorState::Ready), sensors::kOk);
    EXPECT_EQ(reader->OnLeave(sensors::kUnknownInterfaceId), sensors::kOk);
    EXPECT_EQ(reader->OnEvent(&api->IteSensor(), other, nullptr), sensors::kOk);
}

TEST(IteReaderObject, ReferencesOfTheSensorAndTheLastRelease) {
    for (bool useEvents : {true, false}) {
        SCOPED_TRACE(useEvents ? "events" : "polling");
        auto api = std::make_shared<sensors::SimulatedSensorApi>(Quiet());
        IteReader* reader = new IteReader(api);
        reader->Configure(kIntervalMs, useEvents, false);
        ASSERT_TRUE(reader->Start());
        EXPECT_EQ(api->InitializeBalance(), 1);
        EXPECT_EQ(api->IteSensor().HasEventSink(), useEvents);
        // The sensor holds a reference on its event sink.
        EXPECT_EQ(reader->AddRef(), useEvents ? 3u : 2u);
        EXPECT_EQ(reader->Release(), useEvents ? 2u : 1u);
        if (useEvents) {
            reader->Stop();
            EXPECT_FALSE(api->IteSensor().HasEventSink());
            EXPECT_EQ(api->InitializeBalance(), 0);
        }
        // The last release stops a running reader and deletes it.
        EXPECT_EQ(reader->Release(), 0u);
        EXPECT_EQ(api->InitializeBalance(), 0);
    }
}

}  // namespace
}  // namespace qarnix
