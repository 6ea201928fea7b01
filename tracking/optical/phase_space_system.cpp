// The PhaseSpace source: settings, connection, poses and cameras.
#include "tracking/optical/phase_space_system.h"

#include "platform/clock.h"
#include "qarnix/settings.h"
#include "core/log.h"
#include "tracking/optical/phase_space_texts.h"

namespace qarnix {

using namespace phasespace;

namespace {

constexpr uint32_t kIpAddressSize = 128;
constexpr float kNsPerMs = 1e6f;

float ElapsedMs(int64_t start) { return float(platform::CounterNow() - start) / kNsPerMs; }

// GetPose clears every velocity and acceleration with this, so callers of GetPose always see zero
// rates.
void ZeroRates(Pose& pose) {
    for (int i = 0; i < 3; ++i) {
        pose.velocity[i] = pose.acceleration[i] = 0.0f;
        pose.angularVelocity[i] = pose.angularAcceleration[i] = 0.0f;
    }
}

}  // namespace

// The default constructor binds to the process-wide connection, so every default-built system
// shares one server connection.
PhaseSpaceSystem::PhaseSpaceSystem() : PhaseSpaceSystem(PhaseSpaceConnection::Instance()) {}
PhaseSpaceSystem::PhaseSpaceSystem(PhaseSpaceConnection& connection) : connection_(connection) {}

// Shutdown acts on the shared connection, so destroying one system closes it for every other user
// of that same connection.
PhaseSpaceSystem::~PhaseSpaceSystem() { connection_.Shutdown(); }

bool PhaseSpaceSystem::Init(IVRSettings* settings) {
    // The zeroed buffer means that with no settings store Connect receives an empty address.
    char ip[kIpAddressSize] = {};
    bool isSlave = false;
    if (settings) {
        settings->GetString(kKeyIpAddress, ip, kIpAddressSize);
        settings->GetBool(kKeyIsSlave, &isSlave);
    }
    // On failure the camera snapshot stays empty and no settings are applied.
    if (!connection_.Connect(ip, isSlave, settings, "")) return false;
    UpdateSettings(settings);
    // Take in what the server sent with its initialisation (cameras, devices) first.
    connection_.Poll();
    // The camera list is copied only here, so GetCamera and GetCameraCount never see later camera
    // updates.
    cameras_ = connection_.Cameras();
    return true;
}

bool PhaseSpaceSystem::IsConnected() { return connection_.IsOpen(); }

void PhaseSpaceSystem::UpdateSettings(IVRSettings* settings) { connection_.UpdateSettings(settings); }

bool PhaseSpaceSystem::AddRigidBody(uint32_t rigidId, const std::vector<RigidBodyMarker>& markers) {
    return connection_.AddRigid(rigidId, markers);
}

bool PhaseSpaceSystem::RemoveRigidBody(uint32_t rigidId) {
    SdkLog(kLogCategory, LogLevel_Info, kLogRemovingRigid, int(rigidId));
    return connection_.RemoveRigid(rigidId);
}

bool PhaseSpaceSystem::GetPose(uint32_t rigidId, Pose& pose) {
    // The clock is read only while some rigid is being recorded, so ordinary calls skip the timing
    // cost.
    const bool timed = !recordedRigids_.empty();
    const int64_t start = timed ? platform::CounterNow() : 0;
    if (!connection_.LatestPose(rigidId, pose)) {
        SdkLog(kLogCategory, LogLevel_Error, "%s", kLogPoseClosed);
        return false;
    }
    if (timed && recordedRigids_.count(rigidId)) {
        float ms = ElapsedMs(start);
        LogPose(rigidId, pose, ms);
        AddProcessingTime(ms);
    }
    // Rates are cleared after logging, so the log still shows the rates the connection produced.
    ZeroRates(pose);
    return true;
}

void PhaseSpaceSystem::Update() { connection_.PublishInputs(); }

void PhaseSpaceSystem::SetRigidBodyFilter(bool enabled, const std::set<uint32_t>& rigidIds) {
    // Enabling with an empty set behaves like disabling: recording and timing stop.
    if (enabled && !rigidIds.empty())
        recordedRigids_ = rigidIds;
    else
        recordedRigids_.clear();
}

bool PhaseSpaceSystem::IsPoseValid(uint32_t rigidId) { return connection_.IsPoseValid(rigidId); }

void PhaseSpaceSystem::GetPoseHistory(uint32_t rigidId, std::vector<PoseSample>& samples) {
    const bool timed = !recordedRigids_.empty();
    const int64_t start = timed ? platform::CounterNow() : 0;
    std::deque<PoseSample> history;
    Pose latest;
    if (!connection_.History(rigidId, history, latest)) {
        SdkLog(kLogCategory, LogLevel_Error, "%s", kLogHistoryClosed);
        return;
    }
    if (history.empty()) return;
    // Samples are appended to what the caller already holds; nothing is cleared first.
    samples.insert(samples.end(), history.begin(), history.end());
    // The newest raw sample is replaced by the filtered latest pose, so the tail matches what
    // LatestPose would report.
    samples.back() = ToSample(latest);
    if (timed && recordedRigids_.count(rigidId)) LogPose(rigidId, latest, ElapsedMs(start));
}

void PhaseSpaceSystem::SetHmdFilterEnabled(bool enabled) { connection_.SetHmdFilterEnabled(enabled); }

uint32_t PhaseSpaceSystem::GetCameraCount() { return uint32_t(cameras_.size()); }

bool PhaseSpaceSystem::GetCamera(uint32_t index, Pose& pose, bool& hasRfid) {
    if (index >= cameras_.size()) return false;
    pose = cameras_[index].pose;
    hasRfid = cameras_[index].hasRfid;
    return true;
}

}  // namespace qarnix
