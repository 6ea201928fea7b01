// The interaction profile the runtime serves, /interaction_profiles/khr/simple_controller, on
// the input devices of the library: the first registered device is the left hand, the second
// the right. Select is the trigger, menu the menu button; grip and aim follow the tracked body
// that carries the hand (openxr/hand_bodies.h).
#pragma once
#include <cstdint>
#include <string>

#include <openxr/openxr.h>

namespace qarnix::openxr {

inline constexpr const char* kSimpleControllerProfile = "/interaction_profiles/khr/simple_controller";
inline constexpr uint32_t kHands = 2;
inline constexpr const char* kHandPaths[kHands] = {"/user/hand/left", "/user/hand/right"};
inline constexpr uint32_t kNoButton = 0xFFFFFFFFu;

struct ProfileInput {
    const char* suffix;  // after the hand's path
    XrActionType type;
    uint32_t buttonSlot;  // the input device's button slot, kNoButton for poses and haptics
    const char* localizedName;
};

// The profile input a binding path names, with its hand; false when the profile has no such input.
bool FindProfileInput(const std::string& path, uint32_t* hand, const ProfileInput** input);
// Whether an action of `actionType` may take its value from `input`.
bool BindingFits(XrActionType actionType, const ProfileInput& input);
// Top-level user paths a subaction path may name.
bool IsTopLevelUserPath(const std::string& path);

}  // namespace qarnix::openxr
