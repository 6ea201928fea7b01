// VRTrackingSystem: the base of every tracking source, with its pose record file
// and its running average of processing time.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "qarnix/tracking.h"

namespace qarnix {

class IVRSettings;

inline constexpr uint32_t kProcessingTimeSlots = 64;

class VRTrackingSystem {
public:
    VRTrackingSystem() = default;
    virtual ~VRTrackingSystem();
    VRTrackingSystem(const VRTrackingSystem&) = delete;
    VRTrackingSystem& operator=(const VRTrackingSystem&) = delete;

    // False means the source is unusable; the tracking service deletes it at once.
    virtual bool Init(IVRSettings* settings) = 0;
    virtual bool IsConnected() = 0;
    // Re-reads the source's tuning keys while running.
    virtual void UpdateSettings(IVRSettings* settings) = 0;
    virtual bool AddRigidBody(uint32_t rigidId, const std::vector<RigidBodyMarker>& markers);
    virtual bool RemoveRigidBody(uint32_t rigidId);
    // Latest pose of the rigid body; false when the source has none.
    virtual bool GetPose(uint32_t rigidId, Pose& pose) = 0;
    // One polling step for sources that poll.
    virtual void Update();
    virtual void SetRigidBodyFilter(bool enabled, const std::set<uint32_t>& rigidIds);
    virtual bool IsPoseValid(uint32_t rigidId);
    // Appends the recent samples of the rigid body, oldest first.
    virtual void GetPoseHistory(uint32_t rigidId, std::vector<PoseSample>& samples);
    virtual void SetReferenceOrientation(const float& x, const float& y, const float& z, const float& w);
    virtual void SetHmdFilterEnabled(bool enabled);
    virtual void SetYawCorrection(float degrees);
    // The source predicts its poses itself by this much.
    virtual void SetPredictionTime(uint32_t milliseconds);
    virtual bool SetRigidSettings(uint32_t rigidId, const char* settingsJson);

    // Closes any open record file; a non-empty name opens that file for appending.
    void StartRecording(const char* fileName);
    // Appends one pose block to the record file, if one is open.
    void LogPose(uint32_t rigidId, const Pose& pose, float timeToProcessMs);
    void AddProcessingTime(float milliseconds);
    // Always over all 64 slots: slots not yet filled count as zero.
    float GetAverageProcessingTime() const;

    // Copy of the orientation last handed in by SetReferenceOrientation (x, y, z, w);
    // safe to call from a source's own reader thread.
    void ReferenceOrientation(float out[4]) const;
    bool IsRecording() const { return recordFile_ >= 0; }

private:
    mutable std::mutex referenceMutex_;  // the reference is written by the fusion, read by reader threads
    float referenceOrientation_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float processingTimes_[kProcessingTimeSlots] = {};
    float processingTimeSum_ = 0.0f;
    uint32_t processingTimeIndex_ = 0;
    int recordFile_ = -1;
};

// Formats the nine-line record block of one pose; returns its length.
size_t FormatPoseBlock(char* buffer, size_t size, uint32_t rigidId, const Pose& pose, float timeToProcessMs);

}  // namespace qarnix
