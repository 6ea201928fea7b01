// Button names of input device descriptions and the button slots they stand for.
#include <string>
#include <unordered_map>

#include "input/input_texts.h"
#include "qarnix/user_input.h"

namespace qarnix {

IVRUserInput::ButtonID ToQarnixButtonName(const std::string& name) {
    // Any exception from building the table or from the lookup is caught and reported as
    // Button_NotAButton, so none leaves the function.
    try {
        // As a function-local static, the table is built on the first call and reused by every
        // later call.
        static const std::unordered_map<std::string, IVRUserInput::ButtonID> kButtons = {
            {input_texts::kButtonTrigger, IVRUserInput::Button_Trigger},
            {input_texts::kButtonTrackpad, IVRUserInput::Button_Trackpad},
            {input_texts::kButtonMenu, IVRUserInput::Button_Menu},
            {input_texts::kButtonGrip, IVRUserInput::Button_Grip},
        };
        // Matches the whole string exactly, so a name differing only in case gives
        // Button_NotAButton (9).
        const auto it = kButtons.find(name);
        return it == kButtons.end() ? IVRUserInput::Button_NotAButton : it->second;
    } catch (...) {
        return IVRUserInput::Button_NotAButton;
    }
}

}  // namespace qarnix
