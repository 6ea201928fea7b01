// IteTarget: the tracking source of the ITE inertial sensor built into the headset,
// reached through the sensor interface (ETrackingSystem 2).
#pragma once

#include <memory>

#include "platform/sensor_api.h"
#include "tracking/imu/imu_client.h"
#include "tracking/tracking_system.h"

namespace qarnix {

class IteReader;

class IteTarget final : public VRTrackingSystem, public ImuClient {
public:
    // Null: the process's sensor interface at Init.
    explicit IteTarget(std::shared_ptr<platform::sensors::SensorApi> api = nullptr);
    ~IteTarget() override;

    bool Init(IVRSettings* settings) override;
    bool IsConnected() override;
    void UpdateSettings(IVRSettings* settings) override;
    bool GetPose(uint32_t rigidId, Pose& pose) override;
    void GetPoseHistory(uint32_t rigidId, std::vector<PoseSample>& samples) override;
    void SetYawCorrection(float degrees) override;

    IteReader* Reader() { return reader_; }

    // Report interval when the settings have none.
    static constexpr int32_t kDefaultReportIntervalMs = 10;

protected:
    Quat ImuReferenceOrientation() const override;

private:
    void ReleaseReader();

    std::shared_ptr<platform::sensors::SensorApi> api_;
    IteReader* reader_ = nullptr;  // one reference held
    bool reading_ = false;         // guarded by imuMutex_
};

}  // namespace qarnix
