// The simulated ITE sensor: its report timeline, value encoding, event delivery and faults.
#include "platform/simulated_ite_sensor.h"

#include <algorithm>
#include <cmath>

namespace qarnix::platform::sensors {

namespace {

// Sensor time is kept in microseconds, and the counter drops by eight ticks for each of them.
constexpr uint32_t kTicksPerMicrosecond = 8;
constexpr uint64_t kMicrosecondsPerMillisecond = 1000;
constexpr int kGetDataBoundMs = 20;  // how long a fetch waits for the next report

// Another sensor of the system, listed before the ITE sensor: the source must pick its sensor.
constexpr Guid kLightSensorType{0x97F115C8, 0x599A, 0x4153, {0x88, 0x94, 0xD2, 0xD1, 0x28, 0x99, 0x91, 0x8A}};
constexpr const char* kOtherManufacturer = "Lumio Devices";
constexpr const char* kOtherModel = "LX Ambient";

// Rounds to the nearest integer, then clamps, so 40000.4 becomes 32767 instead of wrapping.
int16_t ClampToInt16(double v) {
    return int16_t(std::clamp(std::lround(v), long(INT16_MIN), long(INT16_MAX)));
}

// Swaps the two bytes of the 16-bit pattern and zero-extends it, so 0x0102 gives 0x0201 and −1
// gives 0x0000FFFF.
uint32_t SwapBytes16(int16_t v) {
    const uint16_t u = uint16_t(v);
    return uint32_t(uint16_t((u << 8) | (u >> 8)));
}

// Answers only type, manufacturer and model, and refuses every other request. A source that takes
// the first sensor it is given gets this one.
class OtherSensor final : public Sensor {
public:
    HResult GetProperty(const PropertyKey& key, PropValue* value) override {
        if (!value) return kPointer;
        if (key == kPropertyType) *value = PropValue::OfGuid(kLightSensorType);
        else if (key == kPropertyManufacturer) *value = PropValue::Text(kOtherManufacturer);
        else if (key == kPropertyModel) *value = PropValue::Text(kOtherModel);
        else return kNotFound;
        return kOk;
    }
    HResult SetProperties(const PropertyValues&, PropertyValues*) override { return kAccessDenied; }
    HResult SetEventSink(SensorEvents*) override { return kAccessDenied; }
    HResult GetData(std::unique_ptr<DataReport>*) override { return kNoData; }
};

class SimulatedManager final : public SensorManager {
public:
    SimulatedManager(std::shared_ptr<SimulatedIteSensor> ite, bool noSensor) : ite_(std::move(ite)), noSensor_(noSensor) {}

    // Gives results only for kSensorCategoryAll, always listing the other sensor first and then
    // the shared ITE sensor. With noSensor the list is left empty and kNotFound is returned.
    HResult GetSensorsByCategory(const Guid& category, std::vector<std::shared_ptr<Sensor>>* sensors) override {
        if (!sensors) return kPointer;
        sensors->clear();
        if (noSensor_ || category != kSensorCategoryAll) return kNotFound;
        sensors->push_back(std::make_shared<OtherSensor>());
        sensors->push_back(ite_);
        return kOk;
    }

private:
    std::shared_ptr<SimulatedIteSensor> ite_;
    bool noSensor_;
};

}  // namespace

HResult SimulatedDataReport::GetSensorValue(const PropertyKey& key, PropValue* value) const {
    if (!value) return kPointer;
    const PropValue* v = values_.Find(key);
    if (!v) return kNotFound;
    *value = *v;
    return kOk;
}

uint32_t SimulatedIteSensor::EncodeAccel(double g) { return SwapBytes16(ClampToInt16(g / ite::kAccelGPerLsb)); }

// The rounded count is lowered by one when negative, so −5 becomes −6. At the bottom, −32769 then
// clamps back to −32768.
uint32_t SimulatedIteSensor::EncodeGyro(double radiansPerSecond) {
    const double degreesPerSecond = radiansPerSecond * 180.0 / kPiOf<double>;
    long raw = std::lround(degreesPerSecond * ite::kGyroLsbPerDegPerSecond);
    if (raw < 0) --raw;  // the sensor's negative values read one below their magnitude
    return SwapBytes16(ClampToInt16(double(raw)));
}

// Unlike accelerometer and gyroscope values, this one is not byte-swapped: the signed count is
// flipped by the axis sign and zero-extended. axis indexes kMagnAxisSign, and MakeReportLocked
// passes 0 to 2.
uint32_t SimulatedIteSensor::EncodeMagn(double gauss, int axis) {
    return uint32_t(uint16_t(ClampToInt16(gauss * ite::kMagnAxisSign[axis] / ite::kMagnGaussPerLsb)));
}

// config_ is declared first, so it is initialized before the members that read it. A
// reportIntervalMs of 0 with minimum 1 starts at 1 ms.
SimulatedIteSensor::SimulatedIteSensor(SimulatedIteConfig config)
    : config_(std::move(config)),
      motion_(config_.motion ? config_.motion : std::shared_ptr<const yeisim::MotionScript>(yeisim::MakeStillMotion())),
      model_(config_.noise),
      rng_(config_.seed),
      intervalMs_(std::max(config_.reportIntervalMs, config_.minReportIntervalMs)) {}

// Stops and joins the delivery thread and releases the sink before members are destroyed. The
// eventSinkRefused fault does not apply to a null sink.
SimulatedIteSensor::~SimulatedIteSensor() { SetEventSink(nullptr); }

HResult SimulatedIteSensor::GetProperty(const PropertyKey& key, PropValue* value) {
    if (!value) return kPointer;
    // This fault changes only the manufacturer and model answers; the type stays the ITE type.
    const bool foreign = config_.faults.wrongManufacturer;
    std::lock_guard lock(mutex_);
    if (key == kPropertyType) *value = PropValue::OfGuid(ite::kSensorType);
    else if (key == kPropertyManufacturer) *value = PropValue::Text(foreign ? kOtherManufacturer : ite::kManufacturer);
    else if (key == kPropertyModel) *value = PropValue::Text(foreign ? kOtherModel : ite::kModel);
    else if (key == kPropertyMinReportInterval) *value = PropValue::UInt32(config_.minReportIntervalMs);
    else if (key == kPropertyCurrentReportInterval) *value = PropValue::UInt32(intervalMs_);
    else return kNotFound;
    return kOk;
}

HResult SimulatedIteSensor::SetProperties(const PropertyValues& values, PropertyValues* results) {
    PropertyValues outcome;
    bool anyFailed = false;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : values.Entries()) {
            uint32_t ms = 0;
            HResult result = kOk;
            // Each entry gets its own result. An entry for any key other than the current report
            // interval fails without stopping the others.
            if (!(key == kPropertyCurrentReportInterval)) result = kAccessDenied;  // read-only
            else if (config_.faults.intervalChangeFails) result = kAccessDenied;
            else if (!value.AsUInt32(&ms)) result = kInvalidArg;
            else {
                // Like the system's sensors: a request below the minimum gets the minimum.
                intervalMs_ = std::max(ms, config_.minReportIntervalMs);
                // The clamped value is recorded even when it equals the current one, so a request
                // of 0 with minimum 1 records 1.
                intervalChanges_.push_back(intervalMs_);
            }
            anyFailed = anyFailed || Failed(result);
            outcome.Set(key, PropValue::Error(result));
        }
    }
    changed_.notify_all();
    if (results) *results = std::move(outcome);
    // kFalse signals a partial failure: at least one entry was refused, though others may have
    // been applied.
    return anyFailed ? kFalse : kOk;
}

// Bumping the generation makes the running Deliver's NextReport return false. The thread is moved
// out before unlocking so a concurrent caller sees nothing joinable, and it is joined outside the
// lock because Deliver needs mutex_. A thread cannot join itself, so when the sink clears itself
// from OnDataUpdated the thread is detached instead.
void SimulatedIteSensor::StopDeliveryLocked(std::unique_lock<std::mutex>& lock) {
    if (!delivery_.joinable()) return;
    ++deliveryGeneration_;  // the running delivery sees it and ends
    changed_.notify_all();
    std::thread thread = std::move(delivery_);
    lock.unlock();
    if (thread.get_id() == std::this_thread::get_id()) thread.detach();  // cleared from inside a callback
    else thread.join();
    lock.lock();
}

HResult SimulatedIteSensor::SetEventSink(SensorEvents* sink) {
    if (sink && config_.faults.eventSinkRefused) return kAccessDenied;
    std::unique_lock lock(mutex_);
    StopDeliveryLocked(lock);
    SensorEvents* old = std::exchange(sink_, sink);
    if (sink) {
        sink->AddRef();
        // The new thread captures the generation current after the stop, so only a later stop ends
        // it. The sink's reference is taken before the thread starts.
        delivery_ = std::thread([this, sink, generation = deliveryGeneration_] { Deliver(sink, generation); });
    }
    lock.unlock();
    // The old sink is released outside the lock, after its delivery thread has ended (unless it
    // was detached).
    if (old) old->Release();
    return kOk;
}

void SimulatedIteSensor::Deliver(SensorEvents* sink, uint64_t generation) {
    std::unique_ptr<DataReport> report;
    // Ends only when the generation changes. A report counts as handed out only after
    // OnDataUpdated returns, so WaitForReports sees it after the sink has handled it.
    while (NextReport(&report, &generation, 0)) {
        sink->OnDataUpdated(this, report.get());
        {
            std::lock_guard lock(mutex_);
            ++handedOut_;
        }
        changed_.notify_all();
    }
}

HResult SimulatedIteSensor::GetData(std::unique_ptr<DataReport>* report) {
    if (!report) return kPointer;
    // Waits at most kGetDataBoundMs. Fetched and delivered reports share one timeline, so each
    // takes its report from the same sequence.
    if (!NextReport(report, nullptr, kGetDataBoundMs)) return kNoData;
    {
        std::lock_guard lock(mutex_);
        ++handedOut_;
    }
    changed_.notify_all();
    return kOk;
}

bool SimulatedIteSensor::NextReport(std::unique_ptr<DataReport>* report, const uint64_t* generation, int boundMs) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    const bool bounded = generation == nullptr;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(boundMs);
    // Sensor time 0 is the wall time of the first request. Report k with a 10 ms interval and no
    // jitter is due 10k ms later.
    if (config_.paced && !clockStarted_) {
        wallAtZero_ = Clock::now();
        clockStarted_ = true;
    }
    for (;;) {
        if (generation && *generation != deliveryGeneration_) return false;
        if (config_.paced) {
            const Clock::time_point due = wallAtZero_ + std::chrono::microseconds(nextTimeUs_);
            // Due times follow sensor time, not when the last report was taken, so a consumer that
            // falls behind gets overdue reports back to back until it catches up.
            if (Clock::now() >= due) break;
            const Clock::time_point until = bounded ? std::min(due, giveUp) : due;
            // A fetch whose bound has passed gives up even though the report is not yet due.
            if (bounded && Clock::now() >= giveUp) return false;
            changed_.wait_until(lock, until);
        } else {
            if (made_ < allowed_) break;
            if (bounded) {
                // An early wake-up, such as an interval change or another consumer, loops back to
                // check again. Only a time-out with the allowance still used up gives no report.
                if (changed_.wait_until(lock, giveUp) == std::cv_status::timeout && made_ >= allowed_) return false;
            } else {
                changed_.wait(lock);
            }
        }
    }
    *report = MakeReportLocked();
    return true;
}

std::unique_ptr<DataReport> SimulatedIteSensor::MakeReportLocked() {
    const uint64_t timeUs = nextTimeUs_;
    const yeisim::SensorReading r = model_.Measure(motion_->At(double(timeUs) * 1e-6));
    auto report = std::make_unique<SimulatedDataReport>();
    const SimulatedIteFaults& f = config_.faults;
    // A value of another type stands for one the driver could not give as unsigned 32-bit.
    auto put = [&](const PropertyKey& key, uint32_t raw, bool unreadable) {
        report->Set(key, unreadable ? PropValue::Double(double(raw)) : PropValue::UInt32(raw));
    };
    // The counter falls from counterAtStart. With a start of 1000 and time 10 µs it reads 1000 −
    // 80 = 920; past zero the unsigned subtraction wraps and kCounterMask keeps the low bits.
    put(ite::kCounter, (config_.counterAtStart - uint32_t(timeUs * kTicksPerMicrosecond)) & ite::kCounterMask,
        f.counterUnreadable);
    const double accel[3] = {r.accel.x, r.accel.y, r.accel.z};
    const double gyro[3] = {r.gyro.x, r.gyro.y, r.gyro.z};
    const double magn[3] = {r.magn.x, r.magn.y, r.magn.z};
    for (int axis = 0; axis < 3; ++axis) {
        put(ite::kAccel[axis], EncodeAccel(accel[axis]), f.accelUnreadable);
        put(ite::kGyro[axis], EncodeGyro(gyro[axis]), f.gyroUnreadable);
        put(ite::kMagn[axis], EncodeMagn(magn[axis], axis), f.magnUnreadable);
    }

    lastTimeUs_ = timeUs;
    ++made_;
    int64_t stepUs = int64_t(intervalMs_ * kMicrosecondsPerMillisecond);
    if (config_.jitterUs > 0) {
        std::uniform_int_distribution<int64_t> jitter(-int64_t(config_.jitterUs), int64_t(config_.jitterUs));
        stepUs += jitter(rng_);
    }
    // made_ already counts the report just made, so with lateEvery 5 the step after the 4th report
    // is lengthened, making the 5th, 10th and so on late by lateByUs.
    if (config_.lateEvery > 0 && (made_ + 1) % config_.lateEvery == 0) stepUs += config_.lateByUs;
    // A step of at least 1 µs keeps sensor times rising even when jitter exceeds the interval. For
    // example, 1000 µs with −1500 µs of jitter becomes a 1 µs step.
    nextTimeUs_ = timeUs + uint64_t(std::max<int64_t>(stepUs, 1));
    return report;
}

void SimulatedIteSensor::AllowReports(uint64_t count) {
    {
        std::lock_guard lock(mutex_);
        allowed_ += count;
    }
    changed_.notify_all();
}

uint64_t SimulatedIteSensor::ReportsHandedOut() const {
    std::lock_guard lock(mutex_);
    return handedOut_;
}

// True once the count is reached, false if the time-out passes first. Reports handed out by both
// Deliver and GetData notify changed_.
bool SimulatedIteSensor::WaitForReports(uint64_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return handedOut_ >= count; });
}

uint64_t SimulatedIteSensor::LastReportTimeUs() const {
    std::lock_guard lock(mutex_);
    return lastTimeUs_;
}

// Needs no lock because motion_ is only set in the constructor.
Quatd SimulatedIteSensor::TrueOrientationAt(uint64_t sensorTimeUs) const {
    return motion_->At(double(sensorTimeUs) * 1e-6).orientation;
}

uint32_t SimulatedIteSensor::CurrentIntervalMs() const {
    std::lock_guard lock(mutex_);
    return intervalMs_;
}

std::vector<uint32_t> SimulatedIteSensor::IntervalChanges() const {
    std::lock_guard lock(mutex_);
    return intervalChanges_;
}

bool SimulatedIteSensor::HasEventSink() const {
    std::lock_guard lock(mutex_);
    return sink_ != nullptr;
}

SimulatedSensorApi::SimulatedSensorApi(SimulatedIteConfig config)
    : faults_(config.faults), sensor_(std::make_shared<SimulatedIteSensor>(std::move(config))) {}

HResult SimulatedSensorApi::Initialize() {
    ++balance_;
    return kOk;
}

void SimulatedSensorApi::Uninitialize() { --balance_; }

// Every manager created shares the one sensor_, so faults and report counts are common to all of
// them.
HResult SimulatedSensorApi::CreateSensorManager(std::unique_ptr<SensorManager>* manager) {
    if (!manager) return kPointer;
    if (faults_.managerRefusedByPolicy) return kAccessDisabledByPolicy;
    *manager = std::make_unique<SimulatedManager>(sensor_, faults_.noSensor);
    return kOk;
}

}  // namespace qarnix::platform::sensors
