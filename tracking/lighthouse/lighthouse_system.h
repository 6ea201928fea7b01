// LighthouseSystem: the tracking source of rigid bodies fitted with Lighthouse trackers
// or controllers (ETrackingSystem 3). Each rigid body follows the device whose serial
// number it names, with per-rigid tracking-space and mount offsets applied.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/lighthouse_runtime.h"
#include "tracking/lighthouse/lighthouse_client.h"
#include "tracking/lighthouse/lighthouse_pose.h"
#include "tracking/tracking_system.h"

namespace qarnix {

class LighthouseSystem final : public VRTrackingSystem {
public:
    // Talks to the runtime in use when Init runs.
    LighthouseSystem() = default;
    explicit LighthouseSystem(platform::LighthouseRuntime& runtime) : runtime_(&runtime) {}
    ~LighthouseSystem() override;

    bool Init(IVRSettings* settings) override;
    bool IsConnected() override;
    void UpdateSettings(IVRSettings*) override {}
    bool AddRigidBody(uint32_t rigidId, const std::vector<RigidBodyMarker>& markers) override;
    bool RemoveRigidBody(uint32_t rigidId) override;
    bool GetPose(uint32_t rigidId, Pose& pose) override;
    bool IsPoseValid(uint32_t rigidId) override;
    void SetPredictionTime(uint32_t milliseconds) override;
    bool SetRigidSettings(uint32_t rigidId, const char* settingsJson) override;

private:
    std::map<uint32_t, lighthouse::RigidOffsets> rigidSettings_;
    std::unique_ptr<LighthouseClient> client_;
    platform::LighthouseRuntime* runtime_ = nullptr;
    IVRSettings* settings_ = nullptr;  // the program's settings, for the tracking-space offsets
};

}  // namespace qarnix
