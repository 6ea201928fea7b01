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
    auto wrongPort = [this] {
        port_.Close();
        SdkLog(imu::kLogCategoryYei, LogLevel_Error, "%s", imu::kLogYeiWrongPort);
        return false;
    };
    // Lets the sensor finish what it is sending, then drops whatever it sent.
    auto settle = [this] {
        port_.Drain();
        platform::SleepMs(kSettleMs);
        port_.Purge();
    };
    if (!port_.Open(platform::SerialDevicePath(portName_)) || !port_.Configure(platform::SerialSettings{})) {
        return wrongPort();
    }
    settle();

    for (const auto& command : imu::YeiProgrammingCommands(sensorFilterMode_, constantByte_, streamPeriodUs_)) {
        if (!SendCommand(command)) return wrongPort();
    }
    settle();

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

void YeiSerialReader::WaitAfterReadError() {
    // A hung-up port fails at once: retry at the read time-out's pace, not in a busy loop.
    for (uint32_t waited = 0; waited < kReadErrorBackoffMs && !(flags_.load() & kFlagStopRequested);
         waited += kStopCheckMs)
        platform::SleepMs(kStopCheckMs);
}

void YeiSerialReader::Run() {
    platform::SetCurrentThreadTimeCritical();

    const auto resetTimestamp = imu::YeiCommand(imu::kYeiNoResponseHeader, imu::kYeiSetTimestamp, {0, 0, 0, 0});
    SendCommand(resetTimestamp);
    SendCommand(imu::YeiCommand(imu::kYeiWithResponseHeader, imu::kYeiStartStreaming));
    // The start command's response header.
    uint8_t header[imu::kYeiResponseHeaderSize];
    size_t headerRead = 0;
    while (headerRead < sizeof header && !(flags_.load() & kFlagStopRequested)) {
        const long n = port_.Read(header + headerRead, sizeof header - headerRead);
        if (n > 0) headerRead += size_t(n);
        else if (n < 0) WaitAfterReadError();
    }

    const size_t packetSize = imu::YeiPacketSize(sensorFilterMode_);
    uint8_t packet[imu::kYeiPacketWithOrientationSize];
    size_t filled = 0;
    while (!(flags_.load() & kFlagStopRequested)) {
        // Cleared before sending, so that a request made while the command goes out is kept.
        if (flags_.fetch_and(~uint32_t(kFlagTimestampResetRequested)) & kFlagTimestampResetRequested)
            SendCommand(resetTimestamp);
        const long n = port_.Read(packet + filled, packetSize - filled);
        if (n < 0) {
            WaitAfterReadError();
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
