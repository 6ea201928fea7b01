// YeiTarget: the tracking source of a YEI 3-Space sensor on a serial port (ETrackingSystem 1).
#pragma once

#include <memory>
#include <string>

#include "tracking/imu/imu_client.h"
#include "tracking/imu/yei_serial_reader.h"
#include "tracking/tracking_system.h"

namespace qarnix {

class YeiTarget final : public VRTrackingSystem, public ImuClient {
public:
    YeiTarget();
    ~YeiTarget() override;

    bool Init(IVRSettings* settings) override;
    bool IsConnected() override;
    void UpdateSettings(IVRSettings* settings) override;
    bool GetPose(uint32_t rigidId, Pose& pose) override;
    void GetPoseHistory(uint32_t rigidId, std::vector<PoseSample>& samples) override;
    void SetYawCorrection(float degrees) override;

    // Where an empty port name is looked for (the directory of by-id device links).
    void SetDiscoveryDirectory(std::string directory) { discoveryDirectory_ = std::move(directory); }
    // The port the source uses after Init (found or configured).
    std::string PortName() const;
    YeiSerialReader* Reader() { return reader_.get(); }

    static constexpr uint8_t kReaderConstantByte = 8;

protected:
    Quat ImuReferenceOrientation() const override;

private:
    std::unique_ptr<YeiSerialReader> reader_;
    bool reading_ = false;  // guarded by imuMutex_
    int32_t filter_ = 0;
    std::string portName_;
    std::string discoveryDirectory_ = "/dev/serial/by-id";
};

}  // namespace qarnix
