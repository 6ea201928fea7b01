// The built-in sensor interface: a simulated ITE inertial sensor. Its 24-bit counter counts
// down eight ticks per microsecond of sensor time; its accelerometer, gyroscope and
// magnetometer values are what a motion script and a noise model give, encoded as the real
// sensor sends them. Reports follow the report interval with a configurable jitter and
// occasional late reports, as events or fetched on demand; faults can be injected.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ite_sensor_format.h"
#include "platform/sensor_api.h"
#include "tools/yei_sim/motion_script.h"
#include "tools/yei_sim/sensor_model.h"

namespace qarnix::platform::sensors {

struct SimulatedIteFaults {
    bool managerRefusedByPolicy = false;  // creating the manager fails with kAccessDisabledByPolicy
    bool noSensor = false;                // no sensor is present
    bool wrongManufacturer = false;       // the sensor present is another maker's model
    bool eventSinkRefused = false;
    bool intervalChangeFails = false;     // the interval property reports kAccessDenied
    // Values sent as another type than unsigned 32-bit.
    bool counterUnreadable = false;
    bool accelUnreadable = false;
    bool magnUnreadable = false;
    bool gyroUnreadable = false;
};

struct SimulatedIteConfig {
    std::shared_ptr<const yeisim::MotionScript> motion;  // null: the headset lies still
    yeisim::SensorNoise noise;
    uint32_t minReportIntervalMs = 1;
    uint32_t reportIntervalMs = 10;  // until someone sets it
    uint32_t jitterUs = 50;          // each interval varies uniformly within ± this
    uint32_t lateEvery = 0;          // every n-th report comes late (0: never)
    uint32_t lateByUs = 0;
    uint32_t counterAtStart = ite::kCounterMask;  // the counter at sensor time 0
    uint32_t seed = 1;
    // Reports follow the wall clock; when false only as many as AllowReports has allowed are made,
    // as fast as they are taken.
    bool paced = true;
    SimulatedIteFaults faults;
};

// One data report: values by key, as the simulated sensor made them.
class SimulatedDataReport final : public DataReport {
public:
    void Set(const PropertyKey& key, PropValue value) { values_.Set(key, std::move(value)); }
    HResult GetSensorValue(const PropertyKey& key, PropValue* value) const override;

private:
    PropertyValues values_;
};

class SimulatedIteSensor final : public Sensor {
public:
    explicit SimulatedIteSensor(SimulatedIteConfig config);
    ~SimulatedIteSensor() override;

    HResult GetProperty(const PropertyKey& key, PropValue* value) override;
    HResult SetProperties(const PropertyValues& values, PropertyValues* results) override;
    HResult SetEventSink(SensorEvents* sink) override;
    HResult GetData(std::unique_ptr<DataReport>* report) override;

    // Unpaced sensors: lets count more reports be made.
    void AllowReports(uint64_t count);
    // Reports handed out (delivered to the sink, or returned by GetData).
    uint64_t ReportsHandedOut() const;
    // Bounded wait until that many reports have been handed out.
    bool WaitForReports(uint64_t count, int timeoutMs) const;
    // Sensor time (µs) of the newest report made, and the true orientation at that time.
    uint64_t LastReportTimeUs() const;
    Quatd TrueOrientationAt(uint64_t sensorTimeUs) const;
    uint32_t CurrentIntervalMs() const;
    // Every accepted change of the report interval, in order.
    std::vector<uint32_t> IntervalChanges() const;
    bool HasEventSink() const;

    // The raw values the real sensor sends for these readings (low 16 bits of each value).
    static uint32_t EncodeAccel(double g);
    static uint32_t EncodeGyro(double radiansPerSecond);
    static uint32_t EncodeMagn(double gauss, int axis);

private:
    // Waits until the next report may be made, then makes it. The delivery thread of a
    // generation waits until its delivery is stopped; a fetch (no generation) at most boundMs.
    // False when none was made.
    bool NextReport(std::unique_ptr<DataReport>* report, const uint64_t* generation, int boundMs);
    std::unique_ptr<DataReport> MakeReportLocked();
    void StopDeliveryLocked(std::unique_lock<std::mutex>& lock);
    void Deliver(SensorEvents* sink, uint64_t generation);

    const SimulatedIteConfig config_;
    std::shared_ptr<const yeisim::MotionScript> motion_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    yeisim::SensorModel model_;
    std::mt19937 rng_;
    uint32_t intervalMs_;
    std::vector<uint32_t> intervalChanges_;
    uint64_t allowed_ = 0;
    uint64_t made_ = 0;
    uint64_t handedOut_ = 0;
    uint64_t nextTimeUs_ = 0;   // sensor time of the next report
    uint64_t lastTimeUs_ = 0;
    bool clockStarted_ = false;
    std::chrono::steady_clock::time_point wallAtZero_;
    SensorEvents* sink_ = nullptr;
    uint64_t deliveryGeneration_ = 0;
    std::thread delivery_;
};

class SimulatedSensorApi final : public SensorApi {
public:
    explicit SimulatedSensorApi(SimulatedIteConfig config = {});

    HResult Initialize() override;
    void Uninitialize() override;
    HResult CreateSensorManager(std::unique_ptr<SensorManager>* manager) override;

    SimulatedIteSensor& IteSensor() { return *sensor_; }
    // Initialize calls not yet matched by Uninitialize.
    int InitializeBalance() const { return balance_.load(); }

private:
    SimulatedIteFaults faults_;
    std::shared_ptr<SimulatedIteSensor> sensor_;
    std::atomic<int> balance_{0};
};

}  // namespace qarnix::platform::sensors
