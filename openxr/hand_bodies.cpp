// Registering the hands' input devices and linking each to the rigid body that carries it.
#include "openxr/hand_bodies.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "openxr/frame_conversion.h"
#include "openxr/xr_log.h"
#include "qarnix/sdk.h"
#include "qarnix/tracking.h"
#include "qarnix/tracking_setup.h"
#include "qarnix/user_input.h"

namespace qarnix::openxr {

namespace {

constexpr const char* kInputDevicesVariable = "QARNIX_OPENXR_INPUT_DEVICES";
constexpr const char* kHandBodiesVariable = "QARNIX_OPENXR_HAND_BODIES";

// A ':'-separated list; empty entries are kept, so that "::b" names the third.
std::vector<std::string> ListOf(const char* variable) {
    std::vector<std::string> entries;
    const char* list = std::getenv(variable);
    if (list == nullptr) return entries;
    const std::string text = list;
    size_t start = 0;
    // Using <= lets the position just past a trailing ':' yield a final empty entry, so "a:" gives
    // "a" and "", and an empty variable gives one empty entry.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(':', start), text.size());
        entries.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

std::string DeviceName(uint32_t deviceId) {
    uint32_t count = 0;
    // The first call asks only for the count and the second fills the entries; the loop is bounded
    // by both the returned count and the vector's size.
    if (VRUserInput() == nullptr || VRUserInput()->ListInputDevices(nullptr, &count) != VRUserInputError_None ||
        count == 0)
        return {};
    std::vector<IVRUserInput::InputDeviceEntry> entries(count);
    if (VRUserInput()->ListInputDevices(entries.data(), &count) != VRUserInputError_None) return {};
    for (uint32_t i = 0; i < count && i < entries.size(); ++i)
        if (entries[i].deviceId == deviceId) return entries[i].name;
    return {};
}

// Lighthouse bodies need the Lighthouse source, which the head's tracking may not have added.
bool LighthouseReady() {
    return VRTracking()->IsTrackingSystemConnected(TrackingSystem_Lighthouse) ||
           InitLighthouse(false) == VRTrackingError_None;
}

HandBody LighthouseBody(const std::string& serial) {
    RigidBodyMarker marker;
    // An empty serial, one that does not fit with at least one byte to spare in marker.name, or a
    // Lighthouse source that cannot be started gives an unlinked body.
    if (serial.empty() || serial.size() >= sizeof marker.name || !LighthouseReady()) return {};
    serial.copy(marker.name, serial.size());
    HandBody body;
    body.linked = VRTracking()->AddRigidBody(TrackingSystem_Lighthouse, &marker, 1, &body.rigidId) == VRTrackingError_None;
    return body;
}

// A tracking configuration file: a Lighthouse serial file or a PhaseSpace markers file.
HandBody BodyFromFile(const std::string& file) {
    char serial[kLighthouseSerialSize] = {};
    HandBody body;
    // A file that yields a Lighthouse serial is added as a Lighthouse body; any other file is
    // tried as a PhaseSpace markers file.
    if (LighthouseSerialFromConfigFile(file.c_str(), serial))
        body.linked = LighthouseReady() && AddLighthouseRigidbodyFromConfigFile(file.c_str(), body.rigidId);
    else
        body.linked = AddPhaseSpaceRigidBodyFromConfigFile(file.c_str(), body.rigidId, false);
    return body;
}

}  // namespace

HandBodies RegisterHands() {
    HandBodies hands{};
    const std::vector<std::string> bodyFiles = ListOf(kHandBodiesVariable);
    uint32_t hand = 0;
    for (const std::string& file : ListOf(kInputDevicesVariable)) {
        // An empty device entry registers nothing and takes no hand, so it does not shift which
        // body entry the next device gets.
        if (file.empty()) continue;
        uint32_t id = 0;
        // A device that fails to register takes no hand, so the next device that registers takes
        // its place.
        if (!AddInputDeviceFromFile(file.c_str(), id)) {
            LogXr(LogLevelWarning, "Input device description %s could not be registered.", file.c_str());
            continue;
        }
        // Devices beyond two have no hand; they are registered all the same.
        if (hand >= kHands || VRTracking() == nullptr) continue;
        const std::string bodyFile = hand < bodyFiles.size() ? bodyFiles[hand] : std::string();
        ETrackingSystem system = TrackingSystem_PhaseSpace;
        if (!bodyFile.empty()) {
            hands[hand] = BodyFromFile(bodyFile);
            if (!hands[hand].linked)
                LogXr(LogLevelWarning, "The body of %s (%s) could not be added; the hand has no pose.",
                      kHandPaths[hand], bodyFile.c_str());
        } else if (IsInputDevice(file.c_str(), system) && system == TrackingSystem_Lighthouse) {
            const std::string serial = DeviceName(id);
            hands[hand] = LighthouseBody(serial);
            if (!hands[hand].linked)
                LogXr(LogLevelWarning, "The Lighthouse controller %s could not be tracked; %s has no pose.",
                      serial.c_str(), kHandPaths[hand]);
        }
        if (hands[hand].linked)
            LogXr(LogLevelInfo, "%s follows rigid body %u.", kHandPaths[hand], hands[hand].rigidId);
        // Each registered device within the first kHands advances the hand index, whether or not
        // its body was linked.
        ++hand;
    }
    return hands;
}

bool LocateHand(const HandBody& hand, uint32_t predictionMs, XrPosef* pose) {
    *pose = IdentityPose();
    IVRTracking* tracking = VRTracking();
    if (!hand.linked || tracking == nullptr) return false;
    Pose body;
    // The pose query refreshes the source; validity is asked after it, of the same sample.
    if (tracking->GetPose(hand.rigidId, &body, predictionMs, false) != VRTrackingError_None) return false;
    if (!tracking->IsPoseValid(hand.rigidId)) return false;
    *pose = PoseToXr(body);
    return true;
}

}  // namespace qarnix::openxr
