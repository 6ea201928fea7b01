// The Lighthouse client: runtime start and shut-down, rigid bindings, device refresh.
#include "tracking/lighthouse/lighthouse_client.h"

#include <cstring>

#include "input/publish_input.h"
#include "platform/clock.h"
#include "core/log.h"
#include "tracking/lighthouse/lighthouse_pose.h"
#include "tracking/lighthouse/lighthouse_texts.h"

namespace qarnix {

using namespace lighthouse;

namespace {

// The forced terminator in UsableDeviceSerial limits a serial to 15 characters.
constexpr uint32_t kSerialBufferSize = 16;

// Only controllers and trackers count; any other device class never yields a serial, so it can
// neither be bound nor publish input.
bool IsUsedClass(int32_t deviceClass)
{
    return deviceClass == platform::kLighthouseDeviceClassController ||
           deviceClass == platform::kLighthouseDeviceClassTracker;
}

}  // namespace

LighthouseClient::LighthouseClient(platform::LighthouseRuntime& runtime) : runtime_(runtime) { Start(); }

LighthouseClient::~LighthouseClient()
{
    // started_ is true only after a successful init that passed the interface check, so a failed
    // start never shuts the runtime down.
    if (started_) runtime_.VR_ShutdownInternal();
}

void LighthouseClient::Start()
{
    int32_t error = platform::kLighthouseInitNone;
    const uint32_t token = runtime_.VR_InitInternal(&error, platform::kLighthouseApplicationBackground);
    // A zero token counts as failure even when no error is reported; started_ then stays false.
    if (error != platform::kLighthouseInitNone || token == 0) return;
    // started_ is set before the version check; the failing branch shuts down itself and clears it
    // again.
    started_ = true;
    if (!runtime_.VR_IsInterfaceVersionValid(platform::kLighthouseSystemInterfaceVersion)) {
        runtime_.VR_ShutdownInternal();  // error 105: interface not found
        started_ = false;
        return;
    }
    int32_t interfaceError = platform::kLighthouseInitNone;
    system_ = static_cast<platform::LighthouseDeviceSystem*>(
        runtime_.VR_GetGenericInterface(platform::kLighthouseSystemInterfaceVersion, &interfaceError));
    // On an interface error system_ stays null, so HasSystem is false and RefreshDevices returns
    // at once, yet started_ remains true and the destructor still shuts the runtime down.
    if (interfaceError != platform::kLighthouseInitNone) system_ = nullptr;
}

bool LighthouseClient::AddRigid(uint32_t rigidId, const std::string& serial)
{
    std::lock_guard bindings(bindingsLock_);
    // Three refusals keep the bindings one-to-one: an id already bound, an empty serial, and a
    // serial another id already holds.
    if (rigids_.count(rigidId) != 0) {
        SdkLog(kLogCategoryClient, LogLevel_Warning, "%s", kLogRigidExists);
        return false;
    }
    if (serial.empty()) {
        SdkLog(kLogCategoryClient, LogLevel_Warning, "%s", kLogNoSerial);
        return false;
    }
    for (const auto& [otherId, otherSerial] : rigids_) {
        if (otherSerial == serial) {
            SdkLog(kLogCategoryClient, LogLevel_Warning, kLogSerialTaken, int(otherId));
            return false;
        }
    }
    if (!rigids_.emplace(rigidId, serial).second) {
        SdkLog(kLogCategoryClient, LogLevel_Warning, kLogAddFailed, int(rigidId));
        return false;
    }
    return true;
}

bool LighthouseClient::RemoveRigid(uint32_t rigidId)
{
    std::lock_guard bindings(bindingsLock_);
    // erase returns how many entries went, so 0 means the id was never bound.
    if (rigids_.erase(rigidId) == 0) {
        SdkLog(kLogCategoryClient, LogLevel_Warning, "%s", kLogRemoveUntracked);
        return false;
    }
    return true;
}

std::string LighthouseClient::UsableDeviceSerial(uint32_t index, uint64_t& pressedButtons)
{
    // system_ must be non-null here; RefreshDevices checks it before its loop.
    if (!system_->IsTrackedDeviceConnected(index)) return {};
    if (!IsUsedClass(system_->GetTrackedDeviceClass(index))) return {};
    char serial[kSerialBufferSize] = {};
    int32_t error = platform::kLighthousePropertySuccess;
    // A zero return is taken as failure to read the serial, whatever the error value holds.
    if (system_->GetStringTrackedDeviceProperty(index, platform::kLighthousePropertySerialNumber, serial,
                                                kSerialBufferSize, &error) == 0) {
        return {};
    }
    serial[kSerialBufferSize - 1] = '\0';  // a runtime that fills the buffer still leaves a text
    if (serial[0] == '\0') return {};
    platform::LighthouseControllerState state{};
    // A device whose controller state cannot be read counts as unusable for this refresh, even
    // with a serial.
    if (!system_->GetControllerState(index, &state, sizeof state)) return {};
    pressedButtons = state.buttonPressed;
    return serial;
}

void LighthouseClient::RefreshDevices()
{
    std::lock_guard devices(devicesLock_);
    if (system_ == nullptr) return;
    // Fills every device slot at once with raw, uncalibrated poses predicted predictionSeconds_
    // ahead; the loop below reads them by index.
    system_->GetDeviceToAbsoluteTrackingPose(platform::kLighthouseOriginRawAndUncalibrated, predictionSeconds_.load(),
                                             devicePoses_, platform::kLighthouseMaxDevices);
    for (uint32_t index = 0; index < platform::kLighthouseMaxDevices; ++index) {
        uint64_t pressed = 0;
        const std::string serial = UsableDeviceSerial(index, pressed);
        if (serial.empty()) {
            // A device that went away has no current pose.
            if (!seenSerials_[index].empty() && !system_->IsTrackedDeviceConnected(index)) {
                // The stored state is marked invalid only when the index's device is disconnected;
                // a connected device that is briefly unusable keeps its last state.
                if (auto gone = devices_.find(seenSerials_[index]); gone != devices_.end()) gone->second.valid = 0;
                seenSerials_[index].clear();
            }
            continue;
        }
        DeviceState state;
        state.pose = DevicePoseToPose(devicePoses_[index]);
        state.valid = devicePoses_[index].poseIsValid ? 1 : 0;
        PublishLighthouseInput(serial.c_str(), state.pose, ButtonFlags(pressed));
        // devices_ is keyed by serial, so a device that reappears at another index updates the
        // same entry; input is published on every refresh for each usable device.
        devices_[serial] = state;
        seenSerials_[index] = serial;
    }
}

bool LighthouseClient::GetDevicePose(uint32_t rigidId, Pose& pose)
{
    std::lock_guard bindings(bindingsLock_);
    // Lock order is bindings then devices, as in IsDevicePoseValid; the recursive mutex lets
    // RefreshDevices take devicesLock_ again on this thread.
    std::lock_guard devices(devicesLock_);
    RefreshDevices();
    const auto rigid = rigids_.find(rigidId);
    if (rigid == rigids_.end()) {
        SdkLog(kLogCategoryClient, LogLevel_Warning, kLogPoseUntracked, int(rigidId));
        return false;
    }
    const auto device = devices_.find(rigid->second);
    if (device == devices_.end()) {
        SdkLog(kLogCategoryClient, LogLevel_Warning, "%s", kLogNoPoseYet);
        return false;
    }
    if (!device->second.valid) {
        SdkLog(kLogCategoryClient, LogLevel_Warning, kLogInvalidPose, int(rigidId));
        return false;
    }
    const Pose& stored = device->second.pose;
    // Pose{} clears everything, then only orientation and position are copied, so rates are zero
    // and the timestamp is the current time, not the runtime's.
    pose = Pose{};
    std::memcpy(pose.orientation, stored.orientation, sizeof pose.orientation);
    std::memcpy(pose.position, stored.position, sizeof pose.position);
    pose.timestamp = platform::NowMs();
    return true;
}

// Reads only what the last refresh stored, so validity can lag until GetDevicePose or
// RefreshDevices runs again.
bool LighthouseClient::IsDevicePoseValid(uint32_t rigidId)
{
    std::lock_guard bindings(bindingsLock_);
    std::lock_guard devices(devicesLock_);
    const auto rigid = rigids_.find(rigidId);
    if (rigid == rigids_.end()) {
        SdkLog(kLogCategoryClient, LogLevel_Warning, kLogValidityUntracked, int(rigidId));
        return false;
    }
    const auto device = devices_.find(rigid->second);
    if (device == devices_.end()) {
        SdkLog(kLogCategoryClient, LogLevel_Warning, kLogValidityNoPoseYet, int(rigidId));
        return false;
    }
    return device->second.valid != 0;
}

}  // namespace qarnix
