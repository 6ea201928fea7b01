// The simple controller's inputs.
#include "openxr/interaction_profile.h"

#include "qarnix/user_input.h"

namespace qarnix::openxr {

namespace {

// Each input's suffix, action type, button slot and localized name, searched by FindProfileInput.
const ProfileInput kSimpleControllerInputs[] = {
    {"/input/select/click", XR_ACTION_TYPE_BOOLEAN_INPUT, IVRUserInput::Button_Trigger, "Select"},
    {"/input/menu/click", XR_ACTION_TYPE_BOOLEAN_INPUT, IVRUserInput::Button_Menu, "Menu"},
    {"/input/grip/pose", XR_ACTION_TYPE_POSE_INPUT, kNoButton, "Grip pose"},
    {"/input/aim/pose", XR_ACTION_TYPE_POSE_INPUT, kNoButton, "Aim pose"},
    {"/output/haptic", XR_ACTION_TYPE_VIBRATION_OUTPUT, kNoButton, "Haptic"},
};

}  // namespace

bool FindProfileInput(const std::string& path, uint32_t* hand, const ProfileInput** input) {
    for (uint32_t h = 0; h < kHands; ++h) {
        // This is a starts-with test: /user/hand/right/input/select/click gives hand 1 and suffix
        // /input/select/click, which must then equal a table entry exactly.
        const std::string prefix = kHandPaths[h];
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string suffix = path.substr(prefix.size());
        for (const ProfileInput& candidate : kSimpleControllerInputs) {
            if (suffix == candidate.suffix) {
                *hand = h;
                *input = &candidate;
                return true;
            }
        }
    }
    // When nothing matches, *hand and *input are left untouched.
    return false;
}

bool BindingFits(XrActionType actionType, const ProfileInput& input) {
    switch (input.type) {
    case XR_ACTION_TYPE_BOOLEAN_INPUT:
        // A button input may feed a float action as well as a boolean one.
        return actionType == XR_ACTION_TYPE_BOOLEAN_INPUT || actionType == XR_ACTION_TYPE_FLOAT_INPUT;
    // Pose and vibration entries fit only actions of their own type.
    default: return actionType == input.type;
    }
}

bool IsTopLevelUserPath(const std::string& path) {
    // Only these four top-level paths are accepted, /user/head and /user/gamepad included.
    return path == kHandPaths[0] || path == kHandPaths[1] || path == "/user/head" || path == "/user/gamepad";
}

}  // namespace qarnix::openxr
