// A tracking source driven by a script the test holds, installed in the source
// factory for every ETrackingSystem, and a scripted fusion.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "qarnix/tracking.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tracking/phase_space_cameras.h"
#include "tracking/tracking_system_factory.h"

namespace qarnix::test {

// One script per tracking system, held by the test or by ScriptedSources and referenced, not
// copied, by each ScriptedSource built on it, so a change the test makes mid-test is seen on the
// source's next call and the recorded fields outlive the source.
struct SourceScript {
    // What the source answers.
    bool initResult = true;
    bool connected = true;
    bool acceptRigidBodies = true;
    bool allowRemove = true;
    bool havePose = true;
    bool poseValid = true;
    bool acceptRigidSettings = true;
    Pose pose;
    std::vector<std::pair<Pose, bool>> cameras;
    // What the source was told.
    bool alive = false;
    bool recording = false;
    std::vector<uint32_t> addedRigidIds;
    std::vector<std::vector<RigidBodyMarker>> addedMarkers;
    std::vector<uint32_t> removedRigidIds;
    std::map<uint32_t, std::string> rigidSettings;
    int settingsUpdates = 0;
    int updates = 0;
    uint32_t predictionMs = 0;
    bool filterEnabled = false;
    std::set<uint32_t> filterIds;
};

class ScriptedSource : public VRTrackingSystem, public PhaseSpaceCameraList {
public:
    // alive is a plain flag, not a count: it turns true on construction and false on destruction,
    // so it shows whether the last source built on this script still exists.
    explicit ScriptedSource(SourceScript& script) : script_(script) { script_.alive = true; }
    ~ScriptedSource() override { script_.alive = false; }

    bool Init(IVRSettings*) override { return script_.initResult; }
    bool IsConnected() override { return script_.connected; }
    void UpdateSettings(IVRSettings*) override { ++script_.settingsUpdates; }
    // A refusal records nothing, and an accepted call appends to both lists, so addedRigidIds[i]
    // and addedMarkers[i] always come from the same call.
    bool AddRigidBody(uint32_t rigidId, const std::vector<RigidBodyMarker>& markers) override
    {
        if (!script_.acceptRigidBodies) return false;
        script_.addedRigidIds.push_back(rigidId);
        script_.addedMarkers.push_back(markers);
        return true;
    }
    // The id is recorded even when allowRemove makes the call fail, unlike AddRigidBody, which
    // records only what it accepts.
    bool RemoveRigidBody(uint32_t rigidId) override
    {
        script_.removedRigidIds.push_back(rigidId);
        return script_.allowRemove;
    }
    // The rigid id is ignored, so every body of this source gets the same scripted pose; recording
    // is sampled before the havePose check, so it updates even on a failed query.
    bool GetPose(uint32_t, Pose& pose) override
    {
        script_.recording = IsRecording();
        if (!script_.havePose) return false;
        pose = script_.pose;
        return true;
    }
    void Update() override { ++script_.updates; }
    // Each call replaces the previous id set rather than merging into it.
    void SetRigidBodyFilter(bool enabled, const std::set<uint32_t>& ids) override
    {
        script_.filterEnabled = enabled;
        script_.filterIds = ids;
    }
    bool IsPoseValid(uint32_t) override { return script_.poseValid; }
    void SetPredictionTime(uint32_t ms) override { script_.predictionMs = ms; }
    // A null json is stored as an empty string, and the entry is written even when
    // acceptRigidSettings rejects it; a later call for the same id overwrites it.
    bool SetRigidSettings(uint32_t rigidId, const char* json) override
    {
        script_.rigidSettings[rigidId] = json ? json : "";
        return script_.acceptRigidSettings;
    }
    uint32_t GetCameraCount() override { return static_cast<uint32_t>(script_.cameras.size()); }
    // An index past the scripted cameras returns false and leaves pose and hasRfid as the caller
    // had them.
    bool GetCamera(uint32_t index, Pose& pose, bool& hasRfid) override
    {
        if (index >= script_.cameras.size()) return false;
        pose = script_.cameras[index].first;
        hasRfid = script_.cameras[index].second;
        return true;
    }

private:
    SourceScript& script_;
};

// alive counts the fusions that currently exist, createdFor gains one entry per creation, and imu
// and phaseSpace keep only the pointers passed to the latest creation.
struct FusionScript {
    bool havePose = true;
    Pose pose;
    int alive = 0;
    std::vector<uint32_t> createdFor;
    VRTrackingSystem* imu = nullptr;
    VRTrackingSystem* phaseSpace = nullptr;
};

class ScriptedFusion : public VRTrackingSystemsFusion {
public:
    explicit ScriptedFusion(FusionScript& script) : script_(script) { ++script_.alive; }
    ~ScriptedFusion() override { --script_.alive; }
    bool GetPose(Pose& pose) override
    {
        if (!script_.havePose) return false;
        pose = script_.pose;
        return true;
    }

private:
    FusionScript& script_;
};

// Installs scripted sources for all four systems and a scripted fusion; restores
// the built-in creators when it goes.
class ScriptedSources {
public:
    ScriptedSources()
    {
        for (int32_t s = 0; s < kTrackingSystemCount; ++s) {
            // Each creator call builds a new source on scripts[s], so several sources of one
            // system share one script; the lambda captures this, so this object must outlive every
            // creator call.
            previous_[s] = InstallTrackingSystemCreator(static_cast<ETrackingSystem>(s), [this, s] {
                return std::unique_ptr<VRTrackingSystem>(new ScriptedSource(scripts[s]));
            });
        }
        // The creator records what the service passed before building the fusion, so a test can
        // check which rigid body and which two sources each fusion was made for.
        previousFusion_ = InstallTrackingFusionCreator(
            [this](uint32_t rigidId, VRTrackingSystem* imu, VRTrackingSystem* phaseSpace, IVRSettings*) {
                fusion.createdFor.push_back(rigidId);
                fusion.imu = imu;
                fusion.phaseSpace = phaseSpace;
                return std::unique_ptr<VRTrackingSystemsFusion>(new ScriptedFusion(fusion));
            });
    }
    // Putting back the saved creators leaves no installed creator pointing at this object once it
    // is gone.
    ~ScriptedSources()
    {
        for (int32_t s = 0; s < kTrackingSystemCount; ++s) {
            InstallTrackingSystemCreator(static_cast<ETrackingSystem>(s), previous_[s]);
        }
        InstallTrackingFusionCreator(previousFusion_);
    }
    // The enum value is used directly as the index, as the constructor's loop over 0 to
    // kTrackingSystemCount assumes.
    SourceScript& operator[](ETrackingSystem system) { return scripts[system]; }

    SourceScript scripts[kTrackingSystemCount];
    FusionScript fusion;

private:
    TrackingSystemCreator previous_[kTrackingSystemCount];
    TrackingFusionCreator previousFusion_;
};

// A settings store holding the built-in defaults, as after start-up.
inline std::unique_ptr<VRSettingsImpl> DefaultSettings()
{
    // Each call returns a separate store, so a test can change its settings without affecting
    // another test.
    auto settings = std::make_unique<VRSettingsImpl>();
    settings->LoadDefaults(kDefaultSettingsDocument);
    return settings;
}

}  // namespace qarnix::test
