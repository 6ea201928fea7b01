// The YEI reader: port set-up, the programming sequence, and the streaming thread.
#include "tracking/imu/yei_serial_reader.h"

#include "platform/clock.h"
#include "platform/thread_priority.h"
#include "core/log.h"
#include "tracking/imu/imu_client.h"
#include "tracking/imu/imu_texts.h"
#include "tracking/imu/yei_protocol.h"

namespace qarnix {

namespace {

constexpr uint32_t kReadErrorBackoffMs = 200;
constexpr uint32_t kStopCheckMs = 10;

}  // namespace

YeiSerialReader::YeiSerialReader(std::string portName, uint32_t streamPeriodUs, uint8_t constantByte,
                                 uint8_t sensorFilterMode)
    : portName_(std::move(portName)),
      streamPeriodUs_(streamPeriodUs),
      constantByte_(constantByte),
      sensorFilterMode_(sensorFilterMode) {}

YeiSerialReader::~YeiSerialReader() { Stop(); }

bool YeiSerialReader::SendCommand(const std::vector<uint8_t>& bytes) { return port_.Write(bytes.data(), bytes.size()); }

bool YeiSerialReader::Start() {
    if (IsRunning()) return true;
    if (!port_.Open(platform::SerialDevicePath(portName_)) || !port_.Configure(platform::SerialSettings{}) ||
        !Program()) {
        port_.Close();
        SdkLog(imu::kLogCategoryYei, LogLevel_Error, "%s", imu::kLogYeiWrongPort);
        return false;
    }

    flags_.fetch_and(~uint32_t(kFlagStopRequested));
    packetsRead_ = 0;
    thread_ = std::thread([this] { Run(); });
    flags_.fetch_or(kFlagRunning);
    return true;
}

void YeiSerialReader::Stop() {
    if (!IsRunning()) return;
    flags_.fetch_or(kFlagStopRequested);
    port_.InterruptReads();
    if (thread_.joinable()) thread_.join();
    flags_.fetch_and(~uint32_t(kFlagRunning | kFlagStopRequested));
    port_.Close();
}

void YeiSerialReader::SetClient(ImuClient* client) {
    if (client) {
        flags_.fetch_and(~uint32_t(kFlagDetachRequested));
        client_.store(client);
    } else {
        flags_.fetch_or(kFlagDetachRequested);
    }
}

void YeiSerialReader::RequestTimestampReset() { flags_.fetch_or(kFlagTimestampResetRequested); }

bool YeiSerialReader::WaitUnlessStopped(uint32_t ms) {
    for (uint32_t waited = 0; waited < ms; waited += kStopCheckMs) {
        if (flags_.load() & kFlagStopRequested) return false;
        platform::SleepMs(kStopCheckMs);
    }
    return !(flags_.load() & kFlagStopRequested);
}

// Lets the sensor finish what it is sending and drops it, programs it, and settles again.
bool YeiSerialReader::Program() {
    auto settle = [this] {
        port_.Drain();
        const bool waited = WaitUnlessStopped(kSettleMs);
        port_.Purge();
        return waited;
    };
    if (!settle()) return false;
    for (const auto& command : imu::YeiProgrammingCommands(sensorFilterMode_, constantByte_, streamPeriodUs_)) {
        if (!SendCommand(command)) return false;
    }
    return settle();
}

void YeiSerialReader::StartStreaming() {
    SendCommand(imu::YeiCommand(imu::kYeiNoResponseHeader, imu::kYeiSetTimestamp, {0, 0, 0, 0}));
    SendCommand(imu::YeiCommand(imu::kYeiWithResponseHeader, imu::kYeiStartStreaming));
    // The start command's response header.
    uint8_t header[imu::kYeiResponseHeaderSize];
    size_t headerRead = 0;
    while (headerRead < sizeof header && !(flags_.load() & kFlagStopRequested)) {
        const long n = port_.Read(header + headerRead, sizeof header - headerRead);
        if (n > 0) headerRead += size_t(n);
        else if (n < 0) return;  // the packet loop's next read fails too and reconnects
    }
}

// A port that fails has usually lost its sensor (unplugged, or its terminal closed): it is
// opened again at the back-off pace, which also keeps a hung-up port from a busy loop, and the
// sensor programmed anew, so that samples resume without the application's help.
bool YeiSerialReader::Reconnect() {
    SdkLog(imu::kLogCategoryYei, LogLevel_Warning, imu::kLogYeiLost, portName_.c_str());
    while (WaitUnlessStopped(kReadErrorBackoffMs)) {
        if (port_.Reopen(platform::SerialDevicePath(portName_)) && Program()) {
            SdkLog(imu::kLogCategoryYei, LogLevel_Info, imu::kLogYeiBack, portName_.c_str());
            return true;
        }
    }
    return false;
}

void YeiSerialReader::Run() {
    platform::SetCurrentThreadTimeCritical();

    StartStreaming();

    const size_t packetSize = imu::YeiPacketSize(sensorFilterMode_);
    uint8_t packet[imu::kYeiPacketWithOrientationSize];
    size_t filled = 0;
    while (!(flags_.load() & kFlagStopRequested)) {
        // Cleared before sending, so that a request made while the command goes out is kept.
        if (flags_.fetch_and(~uint32_t(kFlagTimestampResetRequested)) & kFlagTimestampResetRequested)
            SendCommand(imu::YeiCommand(imu::kYeiNoResponseHeader, imu::kYeiSetTimestamp, {0, 0, 0, 0}));
        const long n = port_.Read(packet + filled, packetSize - filled);
        if (n < 0) {
            filled = 0;
            if (Reconnect()) StartStreaming();
            continue;
        }
        filled += size_t(n);
        if (filled < packetSize) continue;
        filled = 0;
        packetsRead_.fetch_add(1, std::memory_order_relaxed);

        const imu::ImuSample sample = imu::DecodeYeiPacket(packet, packetSize);
        if (flags_.load() & kFlagDetachRequested) {
            client_.store(nullptr);
            flags_.fetch_and(~uint32_t(kFlagDetachRequested));
        } else if (ImuClient* client = client_.load()) {
            client->HandleImuSample(sample);
        }
    }
    client_.store(nullptr);
}

}  // namespace qarnix
