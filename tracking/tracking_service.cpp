// The tracking service: sources, rigid bodies, pose queries with prediction and
// ground-truth offsets, the headset rigid id, tracking state and play-area bounds.
#include "tracking/tracking_service.h"

#include <exception>
#include <set>

#include "qarnix/rendering.h"
#include "qarnix/sdk.h"
#include "qarnix/settings.h"
#include "core/log.h"
#include "settings/vr_settings_impl.h"
#include "system_link/call_system_pipe.h"
#include "tracking/phase_space_cameras.h"
#include "tracking/tracking_system_factory.h"

namespace qarnix {

namespace {

constexpr const char* kLogCategory = "Tracking";

constexpr const char* kMsgConstructing = "Constructing Tracking System.";
constexpr const char* kMsgUnknownSystem = "Unknown tracking system.";
constexpr const char* kMsgAlreadyAdded = "Tried to add a tracking system that was already added.";
// Indexed by the system value once IsKnownSystem has passed, so the entries must follow the order
// of ETrackingSystem.
constexpr const char* kMsgAdding[kTrackingSystemCount] = {
    "Adding PhaseSpace tracking system.", "Adding YEI tracking system.", "Adding ITE tracking system.",
    "Adding Lighthouse tracking system."};
constexpr const char* kMsgInitFailed[kTrackingSystemCount] = {
    "Failed to initialize PhaseSpace tracking system.", "Failed to initialize YEI tracking system.",
    "Failed to initialize ITE tracking system.", "Failed to initialize Lighthouse tracking system."};
constexpr const char* kMsgRemoveMissing = "Tried to remove a tracking system that does not exist.";
constexpr const char* kMsgUpdateMissing = "(%s) Tried to update a tracking system that does not exist.";
constexpr const char* kMsgRigidToMissing = "(%s) Tried to add a rigid body to a tracking system that does not exist.";
constexpr const char* kMsgAddRigidFailed = "(%s) Failed to add a rigid body to a tracking system.";
constexpr const char* kMsgCreatedRigid = "Created a new rigid body with id %i.";
constexpr const char* kMsgRigidNotFound = "(%s) Could not find rigid body with id %i.";
constexpr const char* kMsgRemoveRigidFailed = "Failed to remove rigid body with id %i.";
constexpr const char* kMsgRemovedRigid = "Removed rigid body with id %i.";
constexpr const char* kMsgRemovedHmdRigid = "Removed HMD rigid body with id %i.";
constexpr const char* kMsgRigidSettingsFailed = "Failed to set settings for rigid body with id %i.";
constexpr const char* kMsgNoPose = "Could not retrive pose of a rigid body with id %i.";
constexpr const char* kMsgSetGroundTruth = "SetGroundTruth on Rigid Body with id: %i.";
constexpr const char* kMsgUnexpected = "(%s) Unexpected failure: %s.";

constexpr const char* kKeyHmdRigidId = "Tracking/HmdRigidId";
// The setting keys for one inertial source's neck model, read when a body from that source becomes
// the HMD.
struct NeckModelKeys {
    const char* x;
    const char* y;
    const char* z;
};
constexpr NeckModelKeys kYeiNeckModel = {"Tracking/Yei/NeckModel_X", "Tracking/Yei/NeckModel_Y",
                                         "Tracking/Yei/NeckModel_Z"};
constexpr NeckModelKeys kIteNeckModel = {"Tracking/Ite/NeckModel_X", "Tracking/Ite/NeckModel_Y",
                                         "Tracking/Ite/NeckModel_Z"};

// Any negative stored id is treated as "no HMD", not only this value.
constexpr int32_t kNoHmdRigidId = -1;
constexpr uint32_t kMinBoundsPoints = 4;
constexpr uint32_t kBoundsCountSize = sizeof(uint32_t);
// The bounds segment holds a uint32 point count at offset 0, followed by that many (x, z) float
// pairs. For 4 points that is 4 + 4 × 8 = 36 bytes.
constexpr uint32_t kBoundsPointSize = 2 * sizeof(float);  // x then z

bool IsKnownSystem(ETrackingSystem system) { return system >= 0 && system < kTrackingSystemCount; }
// Inertial sources are the only single sources whose poses are extrapolated, and they always
// report a valid pose.
bool IsImu(ETrackingSystem system) { return system == TrackingSystem_Yei || system == TrackingSystem_Ite; }

// Nothing escapes the service's operations: an exception becomes the given failure.
template <typename Result, typename Body>
Result Guarded(const char* operation, Result failure, Body&& body)
{
    // The operations that return nothing use lambdas returning 0, so they fit this template.
    try {
        return body();
    } catch (const std::exception& e) {
        SdkLog(kLogCategory, LogLevel_Error, kMsgUnexpected, operation, e.what());
    } catch (...) {
        SdkLog(kLogCategory, LogLevel_Error, kMsgUnexpected, operation, "unknown exception");
    }
    return failure;
}

// A null pointer yields no markers whatever `count` says; a non-null one must point to `count`
// elements.
std::vector<RigidBodyMarker> CopyMarkers(const RigidBodyMarker* markers, uint32_t count)
{
    if (markers == nullptr) {
        return {};
    }
    return std::vector<RigidBodyMarker>(markers, markers + count);
}

// The two ways adding a rigid body fails, each with its log line.
EVRTrackingError RigidSystemMissing()
{
    SdkLog(kLogCategory, LogLevel_Warning, kMsgRigidToMissing, "AddRigidBody");
    return VRTrackingError_SystemNotFound;
}

EVRTrackingError RigidAddFailed()
{
    SdkLog(kLogCategory, LogLevel_Error, kMsgAddRigidFailed, "AddRigidBody");
    return VRTrackingError_AddRigidBodyFailed;
}

}  // namespace

// settingsStore_ is non-null only when `settings` is a VRSettingsImpl, and only then can
// HmdRigidId cache its result. The all-ones value marks that cache as empty. The reporter's
// callback sends the state through the system pipe.
VRTrackingImpl::VRTrackingImpl(IVRSettings* settings, RenderingProvider rendering)
    : settings_(settings),
      settingsStore_(dynamic_cast<VRSettingsImpl*>(settings)),
      hmdRigidId_(~uint64_t{0}),
      rendering_(std::move(rendering)),
      stateReporter_([this](bool valid) { return SendHmdTrackingState(valid); })
{
    SdkLog(kLogCategory, LogLevel_Info, "%s", kMsgConstructing);
    boundsMemory_.Open(kBoundsSegmentName);
}

// Removing the systems here also runs the fusion-before-source order at destruction.
VRTrackingImpl::~VRTrackingImpl() { RemoveAllTrackingSystems(); }

VRTrackingSystem* VRTrackingImpl::System(ETrackingSystem system) const
{
    auto it = systems_.find(system);
    return it == systems_.end() ? nullptr : it->second.get();
}

EVRTrackingError VRTrackingImpl::AddTrackingSystem(ETrackingSystem system, bool recordPoses)
{
    return Guarded("AddTrackingSystem", VRTrackingError_InitFailed,
                   [&] { return AddTrackingSystemUnguarded(system, recordPoses); });
}

// The checks run in a fixed order: known system, not yet added, created, initialised. A source is
// put in the map only once Init has succeeded, and a failed one is destroyed when `source` goes
// out of scope.
EVRTrackingError VRTrackingImpl::AddTrackingSystemUnguarded(ETrackingSystem system, bool recordPoses)
{
    if (!IsKnownSystem(system)) {
        SdkLog(kLogCategory, LogLevel_Error, "%s", kMsgUnknownSystem);
        return VRTrackingError_UnknownSystem;
    }
    if (System(system) != nullptr) {
        SdkLog(kLogCategory, LogLevel_Warning, "%s", kMsgAlreadyAdded);
        return VRTrackingError_AlreadyAdded;
    }
    SdkLog(kLogCategory, LogLevel_Info, "%s", kMsgAdding[system]);
    std::unique_ptr<VRTrackingSystem> source = CreateTrackingSystem(system);
    bool initialised = false;
    if (source) {
        try {
            initialised = source->Init(settings_);
        } catch (...) {
            initialised = false;
        }
    }
    if (!initialised) {
        SdkLog(kLogCategory, LogLevel_Error, "%s", kMsgInitFailed[system]);
        return VRTrackingError_InitFailed;
    }
    // The raw pointer is kept because `source` is empty after the move into the map.
    VRTrackingSystem* added = source.get();
    systems_[system] = std::move(source);
    if (recordPoses) {
        added->StartRecording(TrackingSystemRecordFile(system));
    }
    return VRTrackingError_None;
}

EVRTrackingError VRTrackingImpl::RemoveTrackingSystem(ETrackingSystem system)
{
    return Guarded("RemoveTrackingSystem", VRTrackingError_SystemNotFound, [&] {
        if (System(system) == nullptr) {
            SdkLog(kLogCategory, LogLevel_Warning, "%s", kMsgRemoveMissing);
            return VRTrackingError_SystemNotFound;
        }
        // Each removal changes the map, so the walk starts again from its beginning.
        for (bool removed = true; removed;) {
            removed = false;
            for (const auto& [id, source] : rigidSources_) {
                if (source == system) {
                    RemoveRigidBodyUnguarded(id);
                    removed = true;
                    break;
                }
            }
        }
        // Fused rigid bodies stay known, but their fusion object would point at the
        // deleted source: drop it, so their poses become unavailable instead.
        for (auto& [id, fused] : fusedRigidBodies_) {
            for (ETrackingSystem spanned : fused.systems) {
                if (spanned == system) {
                    fused.fusion.reset();
                }
            }
        }
        systems_.erase(system);
        return VRTrackingError_None;
    });
}

EVRTrackingError VRTrackingImpl::UpdateSystemSettings(ETrackingSystem system)
{
    return Guarded("UpdateSystemSettings", VRTrackingError_SystemNotFound, [&] {
        VRTrackingSystem* source = System(system);
        if (source == nullptr) {
            SdkLog(kLogCategory, LogLevel_Warning, kMsgUpdateMissing, "UpdateSystemSettings");
            return VRTrackingError_SystemNotFound;
        }
        source->UpdateSettings(settings_);
        return VRTrackingError_None;
    });
}

bool VRTrackingImpl::IsTrackingSystemConnected(ETrackingSystem system)
{
    return Guarded("IsTrackingSystemConnected", false, [&] {
        VRTrackingSystem* source = System(system);
        return source != nullptr && source->IsConnected();
    });
}

// A fused body asks only PhaseSpace about its id; an inertial single body is always valid; an
// unknown id is invalid.
bool VRTrackingImpl::IsPoseValid(uint32_t rigidId)
{
    return Guarded("IsPoseValid", false, [&] {
        if (fusedRigidBodies_.count(rigidId) != 0) {
            VRTrackingSystem* phaseSpace = System(TrackingSystem_PhaseSpace);
            return phaseSpace != nullptr && phaseSpace->IsPoseValid(rigidId);
        }
        auto it = rigidSources_.find(rigidId);
        if (it == rigidSources_.end()) {
            return false;
        }
        if (IsImu(it->second)) {
            return true;  // inertial sources always have an orientation
        }
        VRTrackingSystem* source = System(it->second);
        return source != nullptr && source->IsPoseValid(rigidId);
    });
}

bool VRTrackingImpl::IsKnownRigidBody(uint32_t rigidId) const
{
    return rigidSources_.count(rigidId) != 0 || fusedRigidBodies_.count(rigidId) != 0;
}

// Callers hand nextRigidId_ to the sources before calling this, so the sources use the id returned
// here. A failed add does not advance the counter, and the next attempt gets the same id. The
// body's offsets are reset to neutral, even if an entry already existed.
uint32_t VRTrackingImpl::TakeNextRigidId(uint32_t* rigidId)
{
    uint32_t id = nextRigidId_++;
    if (rigidId != nullptr) {
        *rigidId = id;
    }
    offsets_.try_emplace(id).first->second.Store(GroundTruthOffsets{});
    SdkLog(kLogCategory, LogLevel_Info, kMsgCreatedRigid, static_cast<int>(id));
    return id;
}

EVRTrackingError VRTrackingImpl::AddRigidBody(ETrackingFusion kind, const RigidBodyMarker* markers,
                                              uint32_t markerCount, uint32_t* rigidId)
{
    return Guarded("AddRigidBody", VRTrackingError_AddRigidBodyFailed,
                   [&] { return AddFusedRigidBody(kind, markers, markerCount, rigidId); });
}

// The markers are copied before the fusion kind is checked. Both sources receive the same copy
// under the same id.
EVRTrackingError VRTrackingImpl::AddFusedRigidBody(ETrackingFusion kind, const RigidBodyMarker* markers,
                                                   uint32_t markerCount, uint32_t* rigidId)
{
    std::vector<RigidBodyMarker> copied = CopyMarkers(markers, markerCount);
    ETrackingSystem imuSystem;
    if (kind == TrackingFusion_YeiPhaseSpace) {
        imuSystem = TrackingSystem_Yei;
    } else if (kind == TrackingFusion_ItePhaseSpace) {
        imuSystem = TrackingSystem_Ite;
    } else {
        return VRTrackingError_InvalidFusion;
    }
    VRTrackingSystem* phaseSpace = System(TrackingSystem_PhaseSpace);
    VRTrackingSystem* imu = System(imuSystem);
    if (phaseSpace == nullptr || imu == nullptr) {
        return RigidSystemMissing();
    }
    // Without a fusion to build there is nothing to add the markers for.
    if (!HasTrackingFusionCreator() || !phaseSpace->AddRigidBody(nextRigidId_, copied) ||
        !imu->AddRigidBody(nextRigidId_, copied)) {
        return RigidAddFailed();
    }
    std::unique_ptr<VRTrackingSystemsFusion> fusion = CreateTrackingFusion(nextRigidId_, imu, phaseSpace, settings_);
    if (!fusion) {
        return RigidAddFailed();
    }
    uint32_t id = TakeNextRigidId(rigidId);
    // The spanned systems are recorded so that removing either source drops this fusion.
    fusedRigidBodies_[id] = FusedRigidBody{std::move(fusion), {TrackingSystem_PhaseSpace, imuSystem}};
    return VRTrackingError_None;
}

EVRTrackingError VRTrackingImpl::AddRigidBody(ETrackingSystem system, const RigidBodyMarker* markers,
                                              uint32_t markerCount, uint32_t* rigidId)
{
    return Guarded("AddRigidBody", VRTrackingError_AddRigidBodyFailed,
                   [&] { return AddSingleRigidBody(system, markers, markerCount, rigidId); });
}

EVRTrackingError VRTrackingImpl::AddSingleRigidBody(ETrackingSystem system, const RigidBodyMarker* markers,
                                                    uint32_t markerCount, uint32_t* rigidId)
{
    std::vector<RigidBodyMarker> copied = CopyMarkers(markers, markerCount);
    VRTrackingSystem* source = System(system);
    if (source == nullptr) {
        return RigidSystemMissing();
    }
    if (!source->AddRigidBody(nextRigidId_, copied)) {
        return RigidAddFailed();
    }
    uint32_t id = TakeNextRigidId(rigidId);
    rigidSources_[id] = system;
    return VRTrackingError_None;
}

EVRTrackingError VRTrackingImpl::RemoveRigidBody(uint32_t rigidId)
{
    return Guarded("RemoveRigidBody", VRTrackingError_RemoveRigidBodyFailed,
                   [&] { return RemoveRigidBodyUnguarded(rigidId); });
}

// The entry is erased from the service even when a source refuses the removal. In that case
// RemoveRigidBodyFailed is returned and the HMD setting is kept.
EVRTrackingError VRTrackingImpl::RemoveRigidBodyUnguarded(uint32_t rigidId)
{
    bool removed = true;
    if (auto fused = fusedRigidBodies_.find(rigidId); fused != fusedRigidBodies_.end()) {
        // The fusion object goes before the sources it reads.
        fused->second.fusion.reset();
        for (ETrackingSystem system : fused->second.systems) {
            if (VRTrackingSystem* source = System(system)) {
                // The source call comes before `&& removed`, so the second source is still asked
                // after the first one fails.
                removed = source->RemoveRigidBody(rigidId) && removed;
            }
        }
        fusedRigidBodies_.erase(fused);
    } else if (auto single = rigidSources_.find(rigidId); single != rigidSources_.end()) {
        if (VRTrackingSystem* source = System(single->second)) {
            removed = source->RemoveRigidBody(rigidId);
        }
        rigidSources_.erase(single);
    } else {
        SdkLog(kLogCategory, LogLevel_Error, kMsgRigidNotFound, "RemoveRigidBody", static_cast<int>(rigidId));
        return VRTrackingError_RigidBodyNotFound;
    }
    if (!removed) {
        SdkLog(kLogCategory, LogLevel_Error, kMsgRemoveRigidFailed, static_cast<int>(rigidId));
        return VRTrackingError_RemoveRigidBodyFailed;
    }
    SdkLog(kLogCategory, LogLevel_Info, kMsgRemovedRigid, static_cast<int>(rigidId));
    uint32_t hmdId = 0;
    // The id is read straight from settings, not from the cache. The HMD setting is cleared only
    // when the removed body is the HMD.
    if (GetHmdRigidId(&hmdId) == VRTrackingError_None && hmdId == rigidId && settings_ != nullptr) {
        settings_->RemoveSetting(kKeyHmdRigidId);
        SdkLog(kLogCategory, LogLevel_Info, kMsgRemovedHmdRigid, static_cast<int>(rigidId));
    }
    return VRTrackingError_None;
}

EVRTrackingError VRTrackingImpl::SetRigidSettings(uint32_t rigidId, const char* settingsJson)
{
    return Guarded("SetRigidSettings", VRTrackingError_Settings, [&] {
        bool applied = true;
        if (auto fused = fusedRigidBodies_.find(rigidId); fused != fusedRigidBodies_.end()) {
            for (ETrackingSystem system : fused->second.systems) {
                VRTrackingSystem* source = System(system);
                // The call comes first, so every present source receives the settings even after
                // another one fails. A missing source counts as a failure.
                applied = source != nullptr && source->SetRigidSettings(rigidId, settingsJson) && applied;
            }
        } else if (auto single = rigidSources_.find(rigidId); single != rigidSources_.end()) {
            VRTrackingSystem* source = System(single->second);
            applied = source != nullptr && source->SetRigidSettings(rigidId, settingsJson);
        } else {
            SdkLog(kLogCategory, LogLevel_Error, kMsgRigidNotFound, "SetRigidSettings", static_cast<int>(rigidId));
            return VRTrackingError_RigidBodyNotFound;
        }
        if (!applied) {
            SdkLog(kLogCategory, LogLevel_Error, kMsgRigidSettingsFailed, static_cast<int>(rigidId));
            return VRTrackingError_Settings;
        }
        return VRTrackingError_None;
    });
}

EVRTrackingError VRTrackingImpl::GetPose(uint32_t rigidId, Pose* pose, uint32_t predictionMs, bool raw)
{
    return Guarded("GetPose", VRTrackingError_PoseUnavailable, [&] {
        if (pose == nullptr) {
            return VRTrackingError_PoseUnavailable;
        }
        return GetPoseUnguarded(rigidId, *pose, predictionMs, raw);
    });
}

// The pose is fetched first, then checked for validity, which also reports the HMD state. Next
// comes prediction, then offsets, so the offsets apply to the predicted pose. With predictionMs 20
// an inertial pose is advanced 20 ms and its timestamp grows by 20.
EVRTrackingError VRTrackingImpl::GetPoseUnguarded(uint32_t rigidId, Pose& pose, uint32_t predictionMs, bool raw)
{
    bool ok = false;
    bool predict = false;
    // Fused poses are extrapolated like inertial ones.
    if (auto fused = fusedRigidBodies_.find(rigidId); fused != fusedRigidBodies_.end()) {
        ok = fused->second.fusion != nullptr && fused->second.fusion->GetPose(pose);
        predict = true;
    } else if (auto single = rigidSources_.find(rigidId); single != rigidSources_.end()) {
        VRTrackingSystem* source = System(single->second);
        if (source == nullptr) {
            return VRTrackingError_SystemNotFound;
        }
        if (single->second == TrackingSystem_Lighthouse) {
            // Lighthouse poses are therefore not extrapolated a second time below.
            source->SetPredictionTime(predictionMs);  // it predicts by itself
        }
        // Optical poses are measured, not extrapolated.
        predict = IsImu(single->second);
        ok = source->GetPose(rigidId, pose);
    } else {
        SdkLog(kLogCategory, LogLevel_Warning, kMsgRigidNotFound, "GetPose", static_cast<int>(rigidId));
        return VRTrackingError_RigidBodyNotFound;
    }
    if (!ok) {
        SdkLog(kLogCategory, LogLevel_Warning, kMsgNoPose, static_cast<int>(rigidId));
        return VRTrackingError_PoseUnavailable;
    }
    bool valid = IsPoseValid(rigidId);
    ReportHmdTrackingState(rigidId, valid);
    if (!valid) {
        // A pose that was read but is not valid is reported as not found, and no prediction or
        // offsets are applied.
        return VRTrackingError_RigidBodyNotFound;
    }
    if (predictionMs != 0 && predict) {
        PredictPose(pose, predictionMs);
        pose.timestamp += predictionMs;
    }
    if (!raw) {
        ApplyOffsets(rigidId, pose);
    }
    return VRTrackingError_None;
}

// Only queries for the HMD's id report a state. The rendering provider may yield null, and then
// only the reporter is told.
void VRTrackingImpl::ReportHmdTrackingState(uint32_t rigidId, bool valid)
{
    const int32_t hmdId = HmdRigidId();
    if (hmdId < 0 || static_cast<uint32_t>(hmdId) != rigidId) {
        return;
    }
    if (IVRRendering* rendering = rendering_ ? rendering_() : nullptr) {
        rendering->SetTrackingValid(valid);
    }
    // The background process hears of it from the reporter's thread, not on this one.
    stateReporter_.Report(valid);
}

// The cache packs the settings generation into the high 32 bits and the id into the low 32.
// Generation 5 with id 3 gives 0x0000000500000003. Id -1 with generation 0xFFFFFFFF equals the
// empty marker, so that pair is read again on each call.
int32_t VRTrackingImpl::HmdRigidId() const
{
    if (settingsStore_ == nullptr) {
        return ReadHmdRigidId();
    }
    const uint32_t generation = static_cast<uint32_t>(settingsStore_->Generation());
    const uint64_t cached = hmdRigidId_.load(std::memory_order_acquire);
    if (static_cast<uint32_t>(cached >> 32) == generation && cached != ~uint64_t{0}) {
        return static_cast<int32_t>(static_cast<uint32_t>(cached));
    }
    // Read once per change of the settings, not per query: a lookup allocates.
    const int32_t id = ReadHmdRigidId();
    // One 64-bit atomic holds both halves, so a reader on another thread never pairs an id with
    // the wrong generation.
    hmdRigidId_.store((uint64_t{generation} << 32) | static_cast<uint32_t>(id), std::memory_order_release);
    return id;
}

int32_t VRTrackingImpl::ReadHmdRigidId() const
{
    // With no settings object the id stays kNoHmdRigidId, meaning no HMD.
    int32_t id = kNoHmdRigidId;
    if (settings_ != nullptr) {
        settings_->GetInt32(kKeyHmdRigidId, &id);
    }
    return id;
}

void VRTrackingImpl::ApplyOffsets(uint32_t rigidId, Pose& pose) const
{
    // A body without offsets gets the neutral ones. Nothing is inserted here, so pose
    // queries only read the tables and the late latcher may query from its own thread.
    auto entry = offsets_.find(rigidId);
    const GroundTruthOffsets offsets = entry == offsets_.end() ? GroundTruthOffsets{} : entry->second.Load();
    ApplyGroundTruthOffset(pose, offsets.rotation, offsets.position);
}

// A null id array gives an empty set. Duplicate ids collapse, and every source receives the same
// set.
void VRTrackingImpl::SetRigidBodyFilter(bool enabled, const uint32_t* rigidIds, uint32_t count)
{
    Guarded("SetRigidBodyFilter", 0, [&] {
        std::set<uint32_t> ids;
        if (rigidIds != nullptr) {
            ids.insert(rigidIds, rigidIds + count);
        }
        for (auto& [system, source] : systems_) {
            source->SetRigidBodyFilter(enabled, ids);
        }
        return 0;
    });
}

// Not guarded, unlike the other queries. 0 is returned when the system was not added.
float VRTrackingImpl::GetAverageProcessingTime(ETrackingSystem system)
{
    VRTrackingSystem* source = System(system);
    return source == nullptr ? 0.0f : source->GetAverageProcessingTime();
}

// Stores R = truth ⊗ inverse(current) and P = truth position − current position.
// ApplyGroundTruthOffset then turns a pose with the current orientation into one with the truth
// orientation. For example, current (1,0,0) and truth (3,0,0) give P = (2,0,0), which is added
// before rotating by R.
EVRTrackingError VRTrackingImpl::SetGroundTruth(uint32_t rigidId, const Pose* truth, bool yawOnly)
{
    return Guarded("SetGroundTruth", VRTrackingError_PoseUnavailable, [&] {
        SdkLog(kLogCategory, LogLevel_Info, kMsgSetGroundTruth, static_cast<int>(rigidId));
        if (!IsKnownRigidBody(rigidId)) {
            SdkLog(kLogCategory, LogLevel_Error, kMsgRigidNotFound, "SetGroundTruth", static_cast<int>(rigidId));
            return VRTrackingError_RigidBodyNotFound;
        }
        if (truth == nullptr) {
            return VRTrackingError_PoseUnavailable;
        }
        Pose current;
        // Prediction 0 and raw true give the unmodified measured pose. This call also reports the
        // HMD tracking state.
        GetPoseUnguarded(rigidId, current, 0, true);  // its result does not matter: a fresh pose stands in
        Quat c = PoseOrientation(current);
        if (yawOnly) {
            // With yawOnly the current orientation is reduced by YawOnly before it is inverted.
            c = YawOnly(c);
        }
        const Quat offset = Multiply(PoseOrientation(*truth), Inverse(c));
        GroundTruthOffsets offsets;
        offsets.rotation = Normalize(offset, offset);
        offsets.position = LoadVec3(truth->position) - LoadVec3(current.position);
        // The entry is inserted when the body has none yet, and otherwise overwritten.
        offsets_.try_emplace(rigidId).first->second.Store(offsets);
        return VRTrackingError_None;
    });
}

// Applies the body's stored offsets to a pose the caller supplies, not to one read from a source.
EVRTrackingError VRTrackingImpl::ApplyRigidGroundTruth(uint32_t rigidId, Pose* pose)
{
    return Guarded("ApplyRigidGroundTruth", VRTrackingError_PoseUnavailable, [&] {
        if (!IsKnownRigidBody(rigidId)) {
            SdkLog(kLogCategory, LogLevel_Error, kMsgRigidNotFound, "ApplyRigidGroundTruth",
                   static_cast<int>(rigidId));
            return VRTrackingError_RigidBodyNotFound;
        }
        if (pose == nullptr) {
            return VRTrackingError_PoseUnavailable;
        }
        ApplyOffsets(rigidId, *pose);
        return VRTrackingError_None;
    });
}

EVRTrackingError VRTrackingImpl::SetHmdRigidId(uint32_t rigidId)
{
    return Guarded("SetHmdRigidId", VRTrackingError_Settings, [&] { return SetHmdRigidIdUnguarded(rigidId); });
}

// The id is stored first. The neck model comes only from the settings of single inertial bodies;
// any other body sends zeros to rendering.
EVRTrackingError VRTrackingImpl::SetHmdRigidIdUnguarded(uint32_t rigidId)
{
    if (!IsKnownRigidBody(rigidId)) {
        SdkLog(kLogCategory, LogLevel_Error, kMsgRigidNotFound, "SetHmdRigidId", static_cast<int>(rigidId));
        return VRTrackingError_RigidBodyNotFound;
    }
    if (settings_ == nullptr) {
        return VRTrackingError_Settings;
    }
    settings_->SetInt32(kKeyHmdRigidId, static_cast<int32_t>(rigidId));
    float neck[3] = {0.0f, 0.0f, 0.0f};
    if (auto single = rigidSources_.find(rigidId); single != rigidSources_.end() && IsImu(single->second)) {
        const NeckModelKeys& keys = single->second == TrackingSystem_Yei ? kYeiNeckModel : kIteNeckModel;
        settings_->GetFloat(keys.x, &neck[0]);
        settings_->GetFloat(keys.y, &neck[1]);
        settings_->GetFloat(keys.z, &neck[2]);
    }
    if (IVRRendering* rendering = rendering_ ? rendering_() : nullptr) {
        rendering->SetNeckModel(neck[0], neck[1], neck[2]);
    }
    return VRTrackingError_None;
}

// Reads the setting directly on each call; a negative value means no HMD is set.
EVRTrackingError VRTrackingImpl::GetHmdRigidId(uint32_t* rigidId)
{
    return Guarded("GetHmdRigidId", VRTrackingError_RigidBodyNotFound, [&] {
        int32_t id = kNoHmdRigidId;
        if (settings_ != nullptr) {
            settings_->GetInt32(kKeyHmdRigidId, &id);
        }
        if (id < 0 || rigidId == nullptr) {
            return VRTrackingError_RigidBodyNotFound;
        }
        *rigidId = static_cast<uint32_t>(id);
        return VRTrackingError_None;
    });
}

EVRTrackingError VRTrackingImpl::GetHmdPose(Pose* pose, uint32_t predictionMs, bool raw)
{
    // The HMD id comes from the generation cache, so this path does not look up the setting on
    // every query.
    const int32_t hmdId = Guarded("GetHmdPose", kNoHmdRigidId, [&] { return HmdRigidId(); });
    if (hmdId < 0) {
        return VRTrackingError_RigidBodyNotFound;
    }
    return GetPose(static_cast<uint32_t>(hmdId), pose, predictionMs, raw);
}

EVRTrackingError VRTrackingImpl::GetBounds(float** points, uint32_t* count)
{
    return Guarded("GetBounds", VRTrackingError_NoBounds, [&] { return GetBoundsUnguarded(points, count); });
}

// On success the caller owns the array, which was allocated with new[]. `*count` is zeroed before
// any check, so every failure leaves it at 0 and leaves `*points` unchanged.
EVRTrackingError VRTrackingImpl::GetBoundsUnguarded(float** points, uint32_t* count)
{
    if (points == nullptr || count == nullptr) {
        return VRTrackingError_NoBounds;
    }
    *count = 0;
    // A segment holding only the count, or less, has no points to read.
    if (boundsMemory_.RemainingSize(0) <= kBoundsCountSize) {
        return VRTrackingError_NoBounds;
    }
    uint32_t pointCount = 0;
    if (boundsMemory_.Read(0, &pointCount, kBoundsCountSize) != kBoundsCountSize || pointCount < kMinBoundsPoints) {
        return VRTrackingError_NoBounds;
    }
    // The count comes from another process: never read past the segment.
    uint64_t bytes = uint64_t(pointCount) * kBoundsPointSize;
    if (bytes > boundsMemory_.RemainingSize(kBoundsCountSize)) {
        return VRTrackingError_NoBounds;
    }
    auto copied = std::make_unique<float[]>(size_t(pointCount) * 2);
    if (boundsMemory_.Read(kBoundsCountSize, copied.get(), uint32_t(bytes)) != bytes) {
        return VRTrackingError_NoBounds;
    }
    *points = copied.release();
    *count = pointCount;
    return VRTrackingError_None;
}

// Rigid-body entries are dropped without asking the sources to remove them; the sources themselves
// are cleared last.
void VRTrackingImpl::RemoveAllTrackingSystems()
{
    Guarded("RemoveAllTrackingSystems", 0, [&] {
        // Fusion objects read the sources, so they go first.
        fusedRigidBodies_.clear();
        rigidSources_.clear();
        systems_.clear();
        return 0;
    });
}

EVRTrackingError VRTrackingImpl::SetHmdTrackingState(bool valid)
{
    return Guarded("SetHmdTrackingState", VRTrackingError_PipeFailed, [&] {
        // The application's own call waits for its transaction; the reporter repeats what it said.
        stateReporter_.Reported(valid);
        // The call is synchronous, and it fails when the pipe transaction fails.
        return SendHmdTrackingState(valid) ? VRTrackingError_None : VRTrackingError_PipeFailed;
    });
}

// Sends one byte, 1 for valid and 0 for invalid, and ignores the reply's contents. This also runs
// on the reporter's thread.
bool VRTrackingImpl::SendHmdTrackingState(bool valid)
{
    SystemMessage request = MakeRequest(MsgHmdTrackingState, VR_ClientID());
    WritePayload<uint8_t>(request, valid ? 1 : 0);
    SystemMessage reply;
    return CallSystemPipe(request, reply);
}

uint32_t VRTrackingImpl::GetPhaseSpaceCameraCount()
{
    return Guarded("GetPhaseSpaceCameraCount", 0u, [&] {
        // Null when PhaseSpace is not added or its source does not implement the camera list; both
        // cases give 0.
        auto* cameras = dynamic_cast<PhaseSpaceCameraList*>(System(TrackingSystem_PhaseSpace));
        return cameras == nullptr ? 0u : cameras->GetCameraCount();
    });
}

bool VRTrackingImpl::GetPhaseSpaceCameraPose(uint32_t index, Pose* pose, bool* hasRfid)
{
    return Guarded("GetPhaseSpaceCameraPose", false, [&] {
        auto* cameras = dynamic_cast<PhaseSpaceCameraList*>(System(TrackingSystem_PhaseSpace));
        if (cameras == nullptr || pose == nullptr || hasRfid == nullptr) {
            return false;
        }
        return cameras->GetCamera(index, *pose, *hasRfid);
    });
}

void VRTrackingImpl::UpdateTrackingSystems()
{
    // An exception from one source's Update skips the sources after it in the map.
    Guarded("UpdateTrackingSystems", 0, [&] {
        for (auto& [system, source] : systems_) {
            source->Update();
        }
        return 0;
    });
}

}  // namespace qarnix
