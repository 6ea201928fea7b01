// PhaseSpaceSystem: the tracking source of a PhaseSpace optical motion-capture server
// (ETrackingSystem 0). Thin: every operation goes to the process-wide connection.
#pragma once

#include <set>
#include <vector>

#include "tracking/optical/phase_space_connection.h"
#include "tracking/phase_space_cameras.h"
#include "tracking/tracking_system.h"

namespace qarnix {

// Serves both as a tracking source and as a camera list; every tracking operation forwards to the
// connection, while camera queries read a copy taken at Init.
class PhaseSpaceSystem final : public VRTrackingSystem, public PhaseSpaceCameraList {
public:
    PhaseSpaceSystem();
    // The connection is held by reference, so it must outlive this object, and the destructor
    // shuts it down.
    explicit PhaseSpaceSystem(PhaseSpaceConnection& connection);
    ~PhaseSpaceSystem() override;

    bool Init(IVRSettings* settings) override;
    bool IsConnected() override;
    void UpdateSettings(IVRSettings* settings) override;
    bool AddRigidBody(uint32_t rigidId, const std::vector<RigidBodyMarker>& markers) override;
    bool RemoveRigidBody(uint32_t rigidId) override;
    bool GetPose(uint32_t rigidId, Pose& pose) override;
    void Update() override;
    void SetRigidBodyFilter(bool enabled, const std::set<uint32_t>& rigidIds) override;
    bool IsPoseValid(uint32_t rigidId) override;
    void GetPoseHistory(uint32_t rigidId, std::vector<PoseSample>& samples) override;
    void SetHmdFilterEnabled(bool enabled) override;

    uint32_t GetCameraCount() override;
    bool GetCamera(uint32_t index, Pose& pose, bool& hasRfid) override;

private:
    PhaseSpaceConnection& connection_;
    // Filled once by Init from the connection's camera list; empty until Init succeeds.
    std::vector<PhaseSpaceCamera> cameras_;
    // The rigids whose poses are logged and timed; when empty, GetPose and GetPoseHistory read no
    // clock at all.
    std::set<uint32_t> recordedRigids_;
};

}  // namespace qarnix
