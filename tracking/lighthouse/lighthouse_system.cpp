// The Lighthouse source: rigid bindings, offsets and poses through the client.
#include "tracking/lighthouse/lighthouse_system.h"

#include <cstring>

#include "qarnix/settings.h"
#include "core/log.h"
#include "settings/vr_settings_impl.h"
#include "tracking/lighthouse/lighthouse_texts.h"

namespace qarnix {

using namespace lighthouse;

namespace {

constexpr float kMsPerSecond = 1000.0f;

// A null store leaves all three components zero.
Vec3 ReadVector(IVRSettings* store, const char* const (&keys)[3])
{
    float v[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3 && store; ++i) store->GetFloat(keys[i], &v[i]);
    return {v[0], v[1], v[2]};
}

// A rotation without an inverse is replaced by no rotation, once, with a warning.
Quat ReadRotation(IVRSettings* store, const char* const (&keys)[4], const char* name, uint32_t rigidId)
{
    // A null store leaves the default (0, 0, 0, 1); four stored zeros fail HasNoInverse and give a
    // warning plus Quat{}.
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4 && store; ++i) store->GetFloat(keys[i], &v[i]);
    const Quat q{v[0], v[1], v[2], v[3]};
    if (HasNoInverse(q)) {
        SdkLog(kLogCategorySystem, LogLevel_Warning, kLogZeroRotation, name, int(rigidId));
        return Quat{};
    }
    return q;
}

}  // namespace

LighthouseSystem::~LighthouseSystem() = default;

bool LighthouseSystem::Init(IVRSettings* settings)
{
    settings_ = settings;
    client_.reset();  // the previous client shuts its runtime down before the new one starts it
    // A runtime given at construction is used on every Init, otherwise the one in use at this
    // moment; the result is whether the new client got a system interface.
    client_ = std::make_unique<LighthouseClient>(runtime_ ? *runtime_ : platform::LighthouseRuntimeInUse());
    return client_->HasSystem();
}

bool LighthouseSystem::IsConnected() { return client_ && client_->HasSystem(); }

bool LighthouseSystem::AddRigidBody(uint32_t rigidId, const std::vector<RigidBodyMarker>& markers)
{
    // Exactly one marker is accepted and its name carries the device serial.
    if (markers.size() != 1) {
        SdkLog(kLogCategorySystem, LogLevel_Warning, "%s", kLogNotSingleSerial);
        return false;
    }
    if (!client_) return false;
    const RigidBodyMarker& marker = markers.front();
    // strnlen bounds the read, so a name filling the whole array without a terminator is still
    // taken in full.
    return client_->AddRigid(rigidId, std::string(marker.name, strnlen(marker.name, sizeof marker.name)));
}

bool LighthouseSystem::RemoveRigidBody(uint32_t rigidId)
{
    // Offsets are dropped even when there is no client or the rigid is not bound.
    rigidSettings_.erase(rigidId);
    return client_ && client_->RemoveRigid(rigidId);
}

bool LighthouseSystem::GetPose(uint32_t rigidId, Pose& pose)
{
    if (!client_ || !client_->GetDevicePose(rigidId, pose)) return false;
    const auto entry = rigidSettings_.find(rigidId);
    // A rigid never given settings gets default-constructed offsets.
    ApplyRigidOffsets(pose, entry == rigidSettings_.end() ? RigidOffsets{} : entry->second);
    return true;
}

bool LighthouseSystem::IsPoseValid(uint32_t rigidId) { return client_ && client_->IsDevicePoseValid(rigidId); }

void LighthouseSystem::SetPredictionTime(uint32_t milliseconds)
{
    // Milliseconds to seconds in double before narrowing: 16 becomes 0.016.
    if (client_) client_->SetPredictionTime(float(milliseconds / double(kMsPerSecond)));
}

bool LighthouseSystem::SetRigidSettings(uint32_t rigidId, const char* settingsJson)
{
    VRSettingsImpl rigidStore;
    // A null or unparsable text returns false before any read, leaving earlier offsets in place.
    if (settingsJson == nullptr || rigidStore.LoadJson(settingsJson) != VRSettingsError_None) return false;
    RigidOffsets offsets;
    // Tracking-space offsets come from the settings given to Init, so before Init they read as
    // zero and (0, 0, 0, 1); the mount offsets come from this rigid's JSON.
    offsets.position = ReadVector(settings_, kKeyPositionOffset);
    offsets.rotation = ReadRotation(settings_, kKeyRotationOffset, "Tracking/Lighthouse/RotationOffset", rigidId);
    offsets.mountPosition = ReadVector(&rigidStore, kKeyMountPositionOffset);
    offsets.mountRotation = ReadRotation(&rigidStore, kKeyMountRotation, "Tracking/Lighthouse/MountRotation", rigidId);
    rigidSettings_[rigidId] = offsets;
    return true;
}

}  // namespace qarnix
