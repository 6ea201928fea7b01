// VRUserInputImpl: the input devices known to the runtime with their latest pose
// and button states.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "qarnix/user_input.h"

namespace qarnix {

class VRUserInputImpl final : public IVRUserInput {
public:
    // Run by GetButtonState before it reads, so that fresh raw input has been decoded.
    using TrackingUpdate = std::function<void()>;

    // Updates the tracking service's systems.
    VRUserInputImpl();
    explicit VRUserInputImpl(TrackingUpdate updateTracking);
    ~VRUserInputImpl() override = default;

    EVRUserInputError ListInputDevices(InputDeviceEntry* entries, uint32_t* count) override;
    EVRUserInputError AddInputDevice(const char* name, uint32_t* deviceId) override;
    EVRUserInputError RemoveInputDevice(uint32_t deviceId) override;
    EVRUserInputError GetButtonState(uint32_t deviceId, uint32_t buttonSlot, ButtonState* state) override;
    EVRUserInputError UpdateInputDevice(const char* name, const ControllerState& state) override;

    // The state a new device starts with: identity orientation, everything else zero.
    static ControllerState InitialState();

private:
    // Plain mutex: GetButtonState must not hold it while the tracking update runs,
    // because the update calls UpdateInputDevice on the same thread.
    std::mutex mutex_;
    TrackingUpdate updateTracking_;
    uint32_t nextDeviceId_ = 0;
    std::map<std::string, uint32_t> idsByName_;
    std::map<uint32_t, ControllerState> states_;
};

}  // namespace qarnix
