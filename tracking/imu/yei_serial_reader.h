// YeiSerialReader: opens and programs the YEI sensor's serial port and runs the time-critical
// thread that reassembles stream packets and hands each sample to its ImuClient.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_port.h"

namespace qarnix {

class ImuClient;

class YeiSerialReader {
public:
    // State flags, changed with atomic OR/AND.
    enum : uint32_t {
        kFlagRunning = 1,
        kFlagStopRequested = 2,
        kFlagDetachRequested = 4,
        kFlagTimestampResetRequested = 8,
    };

    YeiSerialReader(std::string portName, uint32_t streamPeriodUs, uint8_t constantByte, uint8_t sensorFilterMode);
    ~YeiSerialReader();
    YeiSerialReader(const YeiSerialReader&) = delete;
    YeiSerialReader& operator=(const YeiSerialReader&) = delete;

    bool Start();
    void Stop();
    // Null asks the thread to drop its client before the next sample.
    void SetClient(ImuClient* client);
    void RequestTimestampReset();

    bool IsRunning() const { return (flags_.load() & kFlagRunning) != 0; }
    // Complete packets decoded since Start.
    uint64_t PacketsRead() const { return packetsRead_.load(std::memory_order_relaxed); }

    // Settling time the sensor is given after the port set-up and after programming.
    static constexpr uint32_t kSettleMs = 200;

private:
    bool SendCommand(const std::vector<uint8_t>& bytes);
    bool Program();
    void StartStreaming();
    bool Reconnect();
    void Run();
    // False when a stop was asked for meanwhile.
    bool WaitUnlessStopped(uint32_t ms);

    std::string portName_;
    std::atomic<uint32_t> flags_{0};
    platform::SerialPort port_;
    std::thread thread_;
    std::atomic<ImuClient*> client_{nullptr};
    uint32_t streamPeriodUs_;
    uint8_t constantByte_;
    uint8_t sensorFilterMode_;
    std::atomic<uint64_t> packetsRead_{0};
};

}  // namespace qarnix
