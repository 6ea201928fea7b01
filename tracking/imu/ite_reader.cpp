// The ITE reader: sensor discovery, its start and stop in both modes, and the sample path.
#include "tracking/imu/ite_reader.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ite_sensor_format.h"
#include "platform/thread_priority.h"
#include "core/log.h"
#include "tracking/imu/imu_client.h"
#include "tracking/imu/imu_texts.h"
#include "tracking/imu/ite_sample_decoding.h"

namespace qarnix {

namespace sensors = platform::sensors;
namespace ite = platform::sensors::ite;

namespace {

constexpr uint32_t kFailedFetchPauseMs = 1;  // a sensor that has nothing is not asked in a busy loop

// A sensor must first match the ITE type. After that a match on either manufacturer or model
// suffices; a failed text read leaves that string empty, so only the other one can match.
bool IsIteSensor(sensors::Sensor& sensor) {
    sensors::PropValue value;
    sensors::Guid type;
    if (sensors::Failed(sensor.GetProperty(sensors::kPropertyType, &value)) || !value.AsGuid(&type) ||
        !(type == ite::kSensorType))
        return false;
    std::string manufacturer, model;
    if (!sensors::Failed(sensor.GetProperty(sensors::kPropertyManufacturer, &value))) value.AsText(&manufacturer);
    if (!sensors::Failed(sensor.GetProperty(sensors::kPropertyModel, &value))) value.AsText(&model);
    return manufacturer == ite::kManufacturer || model == ite::kModel;
}

// A failed property read returns 0 ms.
uint32_t ReadInterval(sensors::Sensor& sensor, const sensors::PropertyKey& key) {
    sensors::PropValue value;
    uint32_t ms = 0;
    if (!sensors::Failed(sensor.GetProperty(key, &value))) value.AsUInt32(&ms);
    return ms;
}

}  // namespace

IteReader::IteReader(std::shared_ptr<sensors::SensorApi> api) : api_(std::move(api)) {}

IteReader::~IteReader() { Stop(); }

// Follows the interface query convention: on success the reader adds a reference, and on any other
// id the out pointer is set to null.
sensors::HResult IteReader::QueryInterface(const sensors::Guid& interfaceId, void** object) {
    if (!object) return sensors::kPointer;
    if (interfaceId == sensors::kUnknownInterfaceId || interfaceId == sensors::kSensorEventsInterfaceId) {
        *object = static_cast<sensors::SensorEvents*>(this);
        AddRef();
        return sensors::kOk;
    }
    *object = nullptr;
    return sensors::kNoInterface;
}

uint32_t IteReader::AddRef() { return refCount_.fetch_add(1) + 1; }

// The reader deletes itself when the count reaches zero, so an instance handed out this way must
// have been created with new.
uint32_t IteReader::Release() {
    const uint32_t count = refCount_.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
}

sensors::HResult IteReader::OnStateChanged(sensors::Sensor* sensor, sensors::SensorState) {
    return sensor ? sensors::kOk : sensors::kInvalidArg;
}

// Event reports are marked fromEvent, which is what drives reportsSinceChange_ and the interval
// hack.
sensors::HResult IteReader::OnDataUpdated(sensors::Sensor*, sensors::DataReport* report) {
    if (report) ProcessReport(*report, true);
    return sensors::kOk;
}

sensors::HResult IteReader::OnEvent(sensors::Sensor*, const sensors::Guid&, const sensors::PropertyValues*) {
    return sensors::kOk;
}

sensors::HResult IteReader::OnLeave(const sensors::Guid&) { return sensors::kOk; }

void IteReader::Configure(uint32_t reportIntervalMs, bool useEvents, bool intervalRateHack) {
    reportIntervalMs_ = reportIntervalMs;
    useEvents_ = useEvents;
    intervalRateHack_ = intervalRateHack;
}

bool IteReader::Start() {
    // An already running reader returns true without resetting anything. Otherwise the timing
    // state is cleared before the api check, so even a failed start leaves the counters reset.
    if (IsRunning()) return true;
    accumulatedUs_ = 0;
    previousCounter_ = ite::kCounterMask;
    haveLastReport_ = false;
    reportsSinceChange_ = 0;
    reportsProcessed_ = 0;
    if (!api_) return false;
    // Whatever was set up stays only when the reader runs.
    auto fail = [this] {
        ReleaseSensor();
        return false;
    };
    if (sensors::Failed(api_->Initialize())) return false;
    initialized_ = true;

    std::unique_ptr<sensors::SensorManager> manager;
    // A manager refused by policy (kAccessDisabledByPolicy) is the common case of this failure.
    if (sensors::Failed(api_->CreateSensorManager(&manager)) || !manager) return fail();
    std::vector<std::shared_ptr<sensors::Sensor>> found;
    if (sensors::Failed(manager->GetSensorsByCategory(sensors::kSensorCategoryAll, &found)) || found.empty())
        return fail();
    // The first matching sensor is taken, and any others are ignored.
    for (const auto& sensor : found) {
        if (sensor && IsIteSensor(*sensor)) {
            sensor_ = sensor;
            break;
        }
    }
    if (!sensor_) return fail();

    // The stop bit is cleared before the polling thread exists, so its loop does not exit at once.
    flags_.fetch_and(~uint32_t(kFlagStopRequested));
    if (useEvents_) {
        if (sensors::Failed(sensor_->SetEventSink(this))) return fail();
    } else {
        pollingThread_ = std::thread([this] { PollLoop(); });
    }
    flags_.fetch_or(kFlagRunning);
    return true;
}

void IteReader::ReleaseSensor() {
    sensor_.reset();
    if (initialized_) {
        api_->Uninitialize();
        initialized_ = false;
    }
}

// The stop bit is set and the thread joined before the flags are cleared, so no poll is still
// running when the sink is cleared and the sensor released. In event mode nothing is joined, and
// events can arrive until the sink is cleared.
void IteReader::Stop() {
    if (!IsRunning()) return;
    flags_.fetch_or(kFlagStopRequested);
    if (pollingThread_.joinable()) pollingThread_.join();
    flags_.fetch_and(~uint32_t(kFlagRunning | kFlagStopRequested));
    // Clearing the sink ends the event calls; the sensor drops its reference on this reader.
    if (useEvents_ && sensor_) sensor_->SetEventSink(nullptr);
    ReleaseSensor();
}

// Attaching takes effect immediately and cancels a pending detach. Detaching only sets a flag;
// client_ keeps the old pointer until the next report's sample path clears it.
void IteReader::SetClient(ImuClient* client) {
    if (client) {
        flags_.fetch_and(~uint32_t(kFlagDetachRequested));
        client_.store(client);
    } else {
        flags_.fetch_or(kFlagDetachRequested);
    }
}

void IteReader::RequestReset() { flags_.fetch_or(kFlagResetRequested); }

// There are two failure levels: the call itself, and a per-property error in the results, which is
// also printed. A missing result entry counts as success.
sensors::HResult IteReader::SetReportInterval(uint32_t ms) {
    if (!sensor_) return sensors::kPointer;
    sensors::PropertyValues values, results;
    values.Set(sensors::kPropertyCurrentReportInterval, sensors::PropValue::UInt32(ms));
    sensors::HResult result = sensor_->SetProperties(values, &results);
    if (sensors::Failed(result)) return result;
    sensors::HResult propertyResult = sensors::kOk;
    if (const sensors::PropValue* r = results.Find(sensors::kPropertyCurrentReportInterval)) r->AsError(&propertyResult);
    if (sensors::Failed(propertyResult)) {
        std::fprintf(stderr, imu::kConsoleIteIntervalFailed, unsigned(propertyResult));
        std::fflush(stderr);
        return propertyResult;
    }
    return result;
}

void IteReader::ProcessReport(sensors::DataReport& report, bool fromEvent) {
    RunSamplePath(report, fromEvent);
    // The count rises for every report, including those the sample path drops for a detach or a
    // reset.
    reportsProcessed_.fetch_add(1, std::memory_order_release);
}

void IteReader::RunSamplePath(sensors::DataReport& report, bool fromEvent) {
    if (fromEvent) ++reportsSinceChange_;

    uint32_t counter = 0;
    // Time is accumulated before the detach and reset checks. A reset then zeroes it and sets the
    // counter back to the mask value used at Start.
    if (imu::ReadIteValue(report, ite::kCounter, &counter)) {
        accumulatedUs_ += imu::IteCounterDeltaUs(previousCounter_, counter);
        previousCounter_ = counter;
    }
    imu::ImuSample sample;
    imu::DecodeIteValues(report, sample);

    if (flags_.load() & kFlagDetachRequested) {
        client_.store(nullptr);
        flags_.fetch_and(~uint32_t(kFlagDetachRequested));
        return;
    }
    if (flags_.load() & kFlagResetRequested) {
        SdkLog(imu::kLogCategoryIteReader, LogLevel_Info, imu::kLogIteReset, int(reportIntervalMs_));
        SetReportInterval(reportIntervalMs_);
        accumulatedUs_ = 0;
        previousCounter_ = ite::kCounterMask;
        flags_.fetch_and(~uint32_t(kFlagResetRequested));
        return;
    }
    if (ImuClient* client = client_.load()) {
        sample.timestampUs = accumulatedUs_;
        client->HandleImuSample(sample);
    }

    // The first report after Start, or after a reset, reports a delta of 0.
    const int32_t deltaUs = haveLastReport_ ? int32_t(accumulatedUs_ - lastReportUs_) : 0;
    lastReportUs_ = accumulatedUs_;
    haveLastReport_ = true;

    // With the hack on, the large-delta warning is never logged, and only event reports can change
    // the interval.
    if (intervalRateHack_) {
        if (fromEvent) ApplyIntervalRateHack(deltaUs);
    } else if (deltaUs > kLargeDeltaUs) {
        SdkLog(imu::kLogCategoryIteReader, LogLevel_Warning, imu::kLogIteLargeDelta, int(deltaUs));
    }
}

void IteReader::ApplyIntervalRateHack(int32_t deltaUs) {
    const uint32_t current = ReadInterval(*sensor_, sensors::kPropertyCurrentReportInterval);
    const uint32_t minimum = ReadInterval(*sensor_, sensors::kPropertyMinReportInterval);
    auto report = [&](int32_t level, uint32_t next) {
        SdkLog(imu::kLogCategoryIteReader, level, imu::kLogIteReport, int(reportsSinceChange_), int(deltaUs),
               static_cast<unsigned long>(current), static_cast<unsigned long>(minimum));
        SdkLog(imu::kLogCategoryIteReader, level, imu::kLogIteIntervalReset, int(next));
        SetReportInterval(next);
    };
    // The interval alternates: an event delta above kLargeDeltaUs switches it to kHackIntervalMs,
    // and the next event report, whatever its delta, restores the configured interval.
    if (current != kHackIntervalMs) {
        if (deltaUs <= kLargeDeltaUs) return;
        report(LogLevel_Warning, kHackIntervalMs);
    } else {
        // The level is the interval less one: with the hack's interval of 2, a warning.
        report(int32_t(current) - 1, reportIntervalMs_);
    }
    reportsSinceChange_ = 0;
}

// Polled reports pass fromEvent false, so they never touch reportsSinceChange_ or the hack. When
// the sensor has no data, the loop sleeps 1 ms instead of spinning.
void IteReader::PollLoop() {
    platform::SetCurrentThreadTimeCritical();
    while (!(flags_.load() & kFlagStopRequested)) {
        std::unique_ptr<sensors::DataReport> report;
        if (sensors::Failed(sensor_->GetData(&report)) || !report) {
            platform::SleepMs(kFailedFetchPauseMs);
            continue;
        }
        ProcessReport(*report, false);
    }
}

}  // namespace qarnix
