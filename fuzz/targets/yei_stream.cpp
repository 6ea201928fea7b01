// The YEI sensor's stream: bytes after the start command's response header are cut into
// packets as the serial reader cuts them, decoded, and run through the sample pipeline
// with the filter the first byte chooses, as the sensor's tracking source runs them.
#include <cstdint>
#include <cstring>
#include <string>

#include "qarnix/tracking.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tracking/imu/imu_client.h"
#include "tracking/imu/imu_texts.h"
#include "tracking/imu/yei_protocol.h"

namespace {

class StreamClient final : public qarnix::ImuClient {
public:
    explicit StreamClient(int32_t filter) : ImuClient(qarnix::imu::kYeiSettingsPrefix, qarnix::imu::kFilterCount) {
        qarnix::VRSettingsImpl settings;
        settings.LoadDefaults(qarnix::kDefaultSettingsDocument);
        settings.SetInt32((std::string(qarnix::imu::kYeiSettingsPrefix) + "Filter").c_str(), filter);
        std::lock_guard<std::mutex> lock(imuMutex_);
        LoadFilter(&settings);
        LoadImuSettings(&settings);
    }
    bool Pose(qarnix::Pose& pose) {
        std::lock_guard<std::mutex> lock(imuMutex_);
        return qarnix::imu::FillPoseFromRings(pipeline_.rings, true, pose);
    }

protected:
    qarnix::Quat ImuReferenceOrientation() const override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + qarnix::imu::kYeiResponseHeaderSize) return 0;
    // Low bits: the filter; bit 7: whether the sensor sends its own orientation.
    const int32_t filter = data[0] % qarnix::imu::kFilterCount;
    const uint8_t sensorMode = (data[0] & 0x80) ? qarnix::imu::YeiSensorFilterMode(2) : 0;
    data += 1 + qarnix::imu::kYeiResponseHeaderSize;
    size -= 1 + qarnix::imu::kYeiResponseHeaderSize;
    StreamClient client(filter);
    const size_t packetSize = qarnix::imu::YeiPacketSize(sensorMode);
    for (size_t at = 0; size - at >= packetSize; at += packetSize)
        client.HandleImuSample(qarnix::imu::DecodeYeiPacket(data + at, packetSize));
    qarnix::Pose pose{};
    client.Pose(pose);
    return 0;
}
