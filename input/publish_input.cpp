// Hand-over of controller input from the tracking sources to the user-input service.
#include "input/publish_input.h"

#include <string>

#include "input/decode_input.h"
#include "input/user_input_service.h"
#include "qarnix/user_input.h"

namespace qarnix {

void PublishInput(uint32_t inputId, const Pose& pose, const RawInput& raw) noexcept {
    try {
        IVRUserInput* service = ExistingUserInput();
        if (service == nullptr) return;
        const IVRUserInput::ControllerState state = DecodeInput(inputId, pose, raw);
        service->UpdateInputDevice(std::to_string(inputId).c_str(), state);
    } catch (...) {
        // A lost update is replaced by the next poll.
    }
}

void PublishLighthouseInput(const char* serial, const Pose& pose, const LighthouseButtons& buttons) noexcept {
    IVRUserInput* service = ExistingUserInput();
    if (service == nullptr || serial == nullptr) return;
    IVRUserInput::ControllerState state;
    state.pose = pose;
    for (int slot = 0; slot < kLighthouseButtonCount; ++slot) {
        state.buttons[slot].pressed = buttons[slot] ? 1 : 0;
        state.buttons[slot].value = buttons[slot] ? 1.0f : 0.0f;
    }
    service->UpdateInputDevice(serial, state);
}

}  // namespace qarnix
