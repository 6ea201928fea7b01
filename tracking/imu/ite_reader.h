// IteReader: finds the ITE sensor through the sensor interface, sets its report interval, and
// turns each data report (an event, or fetched by its polling thread) into a sample with a
// microsecond timestamp built from the sensor's own counter. Reference counted: the last
// Release stops and deletes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/sensor_api.h"

namespace qarnix {

class ImuClient;

class IteReader final : public platform::sensors::SensorEvents {
public:
    using HResult = platform::sensors::HResult;

    // State flags, changed with atomic OR/AND.
    enum : uint32_t {
        kFlagRunning = 1,
        kFlagStopRequested = 2,
        kFlagDetachRequested = 4,
        kFlagResetRequested = 8,
    };

    // Made with one reference, held by the creator.
    explicit IteReader(std::shared_ptr<platform::sensors::SensorApi> api);
    IteReader(const IteReader&) = delete;
    IteReader& operator=(const IteReader&) = delete;

    HResult QueryInterface(const platform::sensors::Guid& interfaceId, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HResult OnStateChanged(platform::sensors::Sensor* sensor, platform::sensors::SensorState state) override;
    HResult OnDataUpdated(platform::sensors::Sensor* sensor, platform::sensors::DataReport* report) override;
    HResult OnEvent(platform::sensors::Sensor* sensor, const platform::sensors::Guid& eventId,
                    const platform::sensors::PropertyValues* eventData) override;
    HResult OnLeave(const platform::sensors::Guid& sensorId) override;

    // Before Start: the report interval, events or polling, and the interval-rate hack.
    void Configure(uint32_t reportIntervalMs, bool useEvents, bool intervalRateHack);
    bool Start();
    void Stop();
    // Null asks the sample path to drop its client at the next report.
    void SetClient(ImuClient* client);
    // The next report sets the configured interval and restarts the timestamp, without a sample.
    void RequestReset();
    // The sensor's result for the change (a per-property failure is also written to the console).
    HResult SetReportInterval(uint32_t ms);

    bool IsRunning() const { return (flags_.load() & kFlagRunning) != 0; }
    // Reports that have been through the whole sample path since Start (their samples, if any,
    // are with the client).
    uint64_t ReportsProcessed() const { return reportsProcessed_.load(std::memory_order_acquire); }

    // Interval the hack switches to when reports come too far apart.
    static constexpr uint32_t kHackIntervalMs = 2;
    // Gaps between reports above this are the sensor not keeping its interval.
    static constexpr int32_t kLargeDeltaUs = 9900;

private:
    ~IteReader();

    // The sample path, then the report counts as processed. Counting the reports since the
    // last interval change and the interval-rate hack belong to event delivery only.
    void ProcessReport(platform::sensors::DataReport& report, bool fromEvent);
    void RunSamplePath(platform::sensors::DataReport& report, bool fromEvent);
    void ApplyIntervalRateHack(int32_t deltaUs);
    void PollLoop();
    void ReleaseSensor();

    std::shared_ptr<platform::sensors::Sensor> sensor_;
    std::atomic<uint32_t> flags_{0};
    std::thread pollingThread_;
    std::atomic<ImuClient*> client_{nullptr};
    // Sample-path state: written by Start before reports flow, then only by the thread that
    // delivers them.
    uint32_t accumulatedUs_ = 0;
    uint32_t previousCounter_ = 0;
    uint32_t reportIntervalMs_ = 10;
    uint32_t reportsSinceChange_ = 0;
    bool useEvents_ = false;
    bool intervalRateHack_ = false;
    std::atomic<uint32_t> refCount_{1};
    std::shared_ptr<platform::sensors::SensorApi> api_;
    uint32_t lastReportUs_ = 0;  // accumulated timestamp at the previous report
    bool haveLastReport_ = false;
    bool initialized_ = false;   // the sensor interface is set up on this reader's behalf
    std::atomic<uint64_t> reportsProcessed_{0};
};

}  // namespace qarnix
