// VRUserInputImpl: the input devices known to the runtime with their latest pose
// and button states.
#include "input/user_input_impl.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "input/input_texts.h"
#include "qarnix/sdk.h"
#include "core/log.h"

namespace qarnix {
namespace {

namespace texts = input_texts;

// The default tracking hook; it skips the update when VRTracking() gives no service.
void UpdateTrackingService() {
    if (IVRTracking* tracking = VRTracking()) tracking->UpdateTrackingSystems();
}

}  // namespace

// Delegates, so a default-built instance refreshes the tracking systems before every
// GetButtonState read.
VRUserInputImpl::VRUserInputImpl() : VRUserInputImpl(UpdateTrackingService) {}

// An empty function turns the refresh off, because GetButtonState tests updateTracking_ before
// calling it.
VRUserInputImpl::VRUserInputImpl(TrackingUpdate updateTracking) : updateTracking_(std::move(updateTracking)) {
    SdkLog(texts::kCategory, LogLevel_Info, "%s", texts::kConstructing);
}

IVRUserInput::ControllerState VRUserInputImpl::InitialState() {
    // Value-initialised so all button fields start at zero; the pose then takes Pose's default
    // member values.
    ControllerState state{};
    state.pose = Pose{};
    return state;
}

// Called twice: first with null entries to learn the count, then with room for *count entries,
// which receives the number actually written.
EVRUserInputError VRUserInputImpl::ListInputDevices(InputDeviceEntry* entries, uint32_t* count) try {
    std::lock_guard lock(mutex_);
    if (count == nullptr) {
        SdkLog(texts::kCategory, LogLevel_Error, texts::kInvalidParameter, texts::kListInputDevices);
        return VRUserInputError_InvalidParameter;
    }
    if (entries == nullptr) {
        *count = static_cast<uint32_t>(idsByName_.size());
        return VRUserInputError_None;
    }
    // Listed in id order, the order the devices were added.
    std::vector<std::pair<uint32_t, const std::string*>> devices;
    devices.reserve(idsByName_.size());
    for (const auto& [name, id] : idsByName_) devices.emplace_back(id, &name);
    // Pairs compare the id first, and ids are unique, so the name pointer never decides the order.
    std::sort(devices.begin(), devices.end());
    // Devices added since the caller asked for the count do not fit its room.
    const uint32_t written = std::min(*count, static_cast<uint32_t>(devices.size()));
    for (uint32_t i = 0; i < written; ++i) {
        InputDeviceEntry& entry = entries[i];
        entry.deviceId = devices[i].first;
        const std::string& name = *devices[i].second;
        // A longer name keeps its first kInputDeviceNameSize-1 bytes, and the zero fill always
        // ends it with a terminator.
        const size_t length = std::min(name.size(), static_cast<size_t>(kInputDeviceNameSize - 1));
        std::memcpy(entry.name, name.data(), length);
        std::memset(entry.name + length, 0, kInputDeviceNameSize - length);
    }
    *count = written;
    return VRUserInputError_None;
} catch (...) {
    return VRUserInputError_InvalidParameter;
}

EVRUserInputError VRUserInputImpl::AddInputDevice(const char* name, uint32_t* deviceId) try {
    std::lock_guard lock(mutex_);
    if (name == nullptr || deviceId == nullptr) {
        SdkLog(texts::kCategory, LogLevel_Error, texts::kInvalidParameter, texts::kAddInputDevice);
        return VRUserInputError_InvalidParameter;
    }
    // A duplicate name is rejected before an id is taken, so the counter does not advance.
    if (idsByName_.count(name) != 0) return VRUserInputError_DeviceExists;
    const uint32_t id = nextDeviceId_;
    states_[id] = InitialState();
    idsByName_[name] = id;
    // Ids only increase, so a removed device's id is not handed out again.
    ++nextDeviceId_;
    *deviceId = id;
    return VRUserInputError_None;
} catch (...) {
    return VRUserInputError_InvalidParameter;
}

EVRUserInputError VRUserInputImpl::RemoveInputDevice(uint32_t deviceId) try {
    std::lock_guard lock(mutex_);
    // The state goes first; if no name maps to the id, NameEntryMissing is returned with the state
    // already erased.
    if (states_.erase(deviceId) == 0) return VRUserInputError_UnknownDevice;
    // Linear search, since idsByName_ is keyed by name.
    const auto it = std::find_if(idsByName_.begin(), idsByName_.end(),
                                 [deviceId](const auto& entry) { return entry.second == deviceId; });
    if (it == idsByName_.end()) return VRUserInputError_NameEntryMissing;
    idsByName_.erase(it);
    return VRUserInputError_None;
} catch (...) {
    return VRUserInputError_InvalidParameter;
}

EVRUserInputError VRUserInputImpl::GetButtonState(uint32_t deviceId, uint32_t buttonSlot, ButtonState* state) try {
    // Checked before the hook runs, so a bad slot never triggers a tracking update.
    if (buttonSlot >= kInputButtonSlotCount) return VRUserInputError_InvalidButton;
    if (updateTracking_) updateTracking_();
    // Taken only after the update, which may come back into UpdateInputDevice.
    std::lock_guard lock(mutex_);
    const auto it = states_.find(deviceId);
    if (it == states_.end()) return VRUserInputError_UnknownDevice;
    // Tested after the lookup, so an unknown device reports UnknownDevice even with a null state.
    if (state == nullptr) {
        SdkLog(texts::kCategory, LogLevel_Error, texts::kInvalidParameter, texts::kGetButtonState);
        return VRUserInputError_InvalidParameter;
    }
    *state = it->second.buttons[buttonSlot];
    return VRUserInputError_None;
} catch (...) {
    return VRUserInputError_InvalidParameter;
}

EVRUserInputError VRUserInputImpl::UpdateInputDevice(const char* name, const ControllerState& state) try {
    std::lock_guard lock(mutex_);
    if (name == nullptr) return VRUserInputError_UnknownDevice;
    const auto id = idsByName_.find(name);
    if (id == idsByName_.end()) return VRUserInputError_UnknownDevice;
    const auto stored = states_.find(id->second);
    if (stored == states_.end()) return VRUserInputError_NoDeviceState;
    ControllerState& current = stored->second;
    current.pose = state.pose;
    for (uint32_t slot = 0; slot < kInputButtonSlotCount; ++slot) {
        ButtonState& button = current.buttons[slot];
        const uint8_t pressed = state.buttons[slot].pressed;
        // Compared with the stored value, so changed lasts one update: pressed 0 then 1 gives
        // changed 1, and a further 1 gives 0.
        button.changed = pressed != button.pressed ? 1 : 0;
        button.pressed = pressed;
        // Analog values (a trigger's travel) would otherwise never reach the application.
        button.value = state.buttons[slot].value;
    }
    return VRUserInputError_None;
} catch (...) {
    return VRUserInputError_InvalidParameter;
}

}  // namespace qarnix
