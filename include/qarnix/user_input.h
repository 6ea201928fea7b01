// IVRUserInput: the registry of input devices with their poses and button states,
// and the functions that read input device description files.
#pragma once

#include <cstdint>
#include <string>

#include "qarnix/qarnix_api.h"
#include "qarnix/tracking.h"

namespace qarnix {

enum EVRUserInputError : int32_t {
    VRUserInputError_None = 0,
    VRUserInputError_NameEntryMissing = 1,    // RemoveInputDevice found the state but not the name
    VRUserInputError_InvalidDescription = 2,  // description file malformed or incomplete
    VRUserInputError_NoDeviceState = 3,
    VRUserInputError_InvalidButton = 4,       // button slot above 7
    VRUserInputError_UnknownDevice = 5,
    VRUserInputError_DeviceExists = 6,
    VRUserInputError_InvalidParameter = 7,    // also: a description of no known tracking system
};

// Every input device has this many button slots, numbered from 0.
inline constexpr uint32_t kInputButtonSlotCount = 8;
// Size of the name field of a device list entry, terminator included.
inline constexpr uint32_t kInputDeviceNameSize = 64;

class IVRUserInput {
public:
    // The button slot a button name of a description maps to.
    enum ButtonID : uint32_t {
        Button_Trigger = 0,
        Button_Trackpad = 1,
        Button_Menu = 2,
        Button_Grip = 3,
        Button_NotAButton = 9,
    };

    struct ButtonState {
        uint8_t pressed = 0;  // 0 or 1
        uint8_t changed = 0;  // 1 when pressed differs from the previous update
        float value = 0.0f;
    };

    struct ControllerState {
        Pose pose;
        ButtonState buttons[kInputButtonSlotCount];
    };

    struct InputDeviceEntry {
        uint32_t deviceId = 0;
        char name[kInputDeviceNameSize] = {};  // zero-terminated, at most 63 characters
    };

    virtual ~IVRUserInput() = default;
    // With null entries, stores the device count. Otherwise `*count` is the room in
    // `entries` (the count asked before); writes up to that many entries and stores
    // how many were written.
    virtual EVRUserInputError ListInputDevices(InputDeviceEntry* entries, uint32_t* count) = 0;
    virtual EVRUserInputError AddInputDevice(const char* name, uint32_t* deviceId) = 0;
    virtual EVRUserInputError RemoveInputDevice(uint32_t deviceId) = 0;
    // Updates all tracking systems first, so that fresh raw input has been decoded.
    virtual EVRUserInputError GetButtonState(uint32_t deviceId, uint32_t buttonSlot, ButtonState* state) = 0;
    // Stores the pose and the pressed flags; marks the slots whose flag changed.
    virtual EVRUserInputError UpdateInputDevice(const char* name, const ControllerState& state) = 0;
};

// The button slot of a button name ("trigger", "trackpad", "menu", "grip"; exact
// case); any other name gives Button_NotAButton.
QARNIX_API IVRUserInput::ButtonID ToQarnixButtonName(const std::string& name);

// Reads an input device description (a path relative to the devices directory or
// an absolute one) and registers its device with the user-input service; the new
// device id is stored in `deviceId`. True on success. Example descriptions ship in
// the SDK tree under SDK_Assets/InputDevices/.
QARNIX_API bool AddInputDeviceFromFile(const char* path, uint32_t& deviceId);

// True when the file is a JSON document with an "input" object; stores the
// tracking system it names (4 for a system other than PhaseSpace and Lighthouse).
QARNIX_API bool IsInputDevice(const char* path, ETrackingSystem& system);

}  // namespace qarnix
