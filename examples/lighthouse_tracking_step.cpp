// The headset tracked through the Lighthouse runtime: the library's simulated runtime
// (its built-in script, or the one QARNIX_LIGHTHOUSE_SCRIPT names), the Lighthouse
// source, the tracking service and the input registry.
#include "lighthouse_tracking_step.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo_pose.h"
#include "qarnix/qarnix.h"
#include "qarnix/tracking_setup.h"
#include "qarnix/user_input.h"

namespace demo {

namespace {

// The tracker and the controller of the simulated runtime's built-in script.
constexpr const char* kTrackerSerial = "LHR-0A1B2C3D";
// Used as the device name in the input file that RegisterController writes.
constexpr const char* kControllerSerial = "LHR-C0A7E011";
constexpr const char* kHeadsetFile = "DemoLighthouseHeadset.json";
constexpr uint32_t kPredictionMs = 11;
constexpr int kReports = 8;
// Eight reports 250 ms apart give the two seconds of printed poses.
constexpr auto kReportInterval = std::chrono::milliseconds(250);

std::filesystem::path DevicesDirectory() {
    char path[qarnix::kMaxPath] = {};
    qarnix::VR_GetSettingsPath(qarnix::SettingsType_HmdSettingsFile, path);
    // The devices directory is the folder of the HMD settings file path; an empty path makes the
    // caller fail before anything is written.
    return std::filesystem::path(path).parent_path();
}

// The serial file of the headset's tracker, mounted 50 mm above the headset's centre.
bool WriteHeadsetFile(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << R"({"Tracking": {"Lighthouse": {"SerialNumber": ")" << kTrackerSerial
                        << R"(", "MountPositionOffsetY": 50}}})";
    // Success is judged only by the file existing afterwards, since the stream's own errors are
    // not checked.
    return std::filesystem::exists(path);
}

bool RegisterController(const std::filesystem::path& directory, uint32_t& deviceId) {
    const std::filesystem::path path = directory / "DemoLighthouseController.json";
    std::ofstream(path) << R"({"input": {"system": "lighthouse", "name": ")" << kControllerSerial << R"("}})";
    // The input file is needed only while AddInputDeviceFromFile reads it, and is removed whether
    // or not the device was added.
    const bool added = qarnix::AddInputDeviceFromFile(path.c_str(), deviceId);
    std::filesystem::remove(path);
    return added;
}

}  // namespace

bool RunLighthouseTrackingStep() {
    std::printf("== InitHmdTracking with the simulated Lighthouse runtime\n");
    qarnix::IVRSettings* settings = qarnix::VRSettings();
    char previousType[qarnix::kSettingsStringSize] = {};
    char previousFile[qarnix::kSettingsStringSize] = {};
    // The previous values are saved first so the end of the step can put them back.
    settings->GetString("HmdTrackingType", previousType);
    settings->GetString("HmdSettings", previousFile);
    const std::filesystem::path directory = DevicesDirectory();
    const std::filesystem::path headsetFile = directory / kHeadsetFile;
    if (directory.empty() || !WriteHeadsetFile(headsetFile)) {
        std::printf("could not write %s\n", headsetFile.c_str());
        return false;
    }
    settings->SetString("HmdTrackingType", "Lighthouse");
    // Only the bare file name is set; the file itself was written into the directory the settings
    // file path points into.
    settings->SetString("HmdSettings", kHeadsetFile);
    const qarnix::EVRTrackingError result = qarnix::InitHmdTracking(nullptr, false);
    qarnix::IVRTracking* tracking = qarnix::VRTracking();
    const bool connected = tracking->IsTrackingSystemConnected(qarnix::TrackingSystem_Lighthouse);
    std::printf("InitHmdTracking: %d, Lighthouse connected: %s, headset tracker %s\n", int(result),
                connected ? "yes" : "no", kTrackerSerial);
    uint32_t controller = 0;
    // The controller is registered even when tracking failed; its removal at the end depends only
    // on hasController.
    const bool hasController = RegisterController(directory, controller);

    int poses = 0;
    uint64_t firstMs = 0;
    // The loop does not run at all unless initialisation succeeded and the Lighthouse system is
    // connected. A missing pose skips that report without counting it, so poses can end below
    // kReports.
    for (int i = 0; result == qarnix::VRTrackingError_None && connected && i < kReports; ++i) {
        std::this_thread::sleep_for(kReportInterval);
        qarnix::Pose pose;
        if (tracking->GetHmdPose(&pose, kPredictionMs, false) != qarnix::VRTrackingError_None) {
            std::printf("  no headset pose yet\n");
            continue;
        }
        // Times are printed relative to the first pose received, so the first printed line shows
        // t=0.
        if (poses++ == 0) firstMs = pose.timestamp;
        qarnix::IVRUserInput::ButtonState trigger{};
        // The trigger is read as button 0 of the controller; without a controller, or after a read
        // error, it prints as unknown.
        const bool triggerRead = hasController &&
                                 qarnix::VRUserInput()->GetButtonState(controller, 0, &trigger) ==
                                     qarnix::VRUserInputError_None;
        std::printf("  t=%5llu ms  position (%+8.2f, %+8.2f, %+8.2f) mm  yaw %+7.2f deg  controller trigger %s\n",
                    static_cast<unsigned long long>(pose.timestamp - firstMs), pose.position[0], pose.position[1],
                    pose.position[2], YawDeg(pose.orientation),
                    triggerRead ? (trigger.pressed ? "down" : "up") : "unknown");
    }
    // Clean-up undoes the setup in reverse order (controller, Lighthouse source, the two settings,
    // then the headset file) and runs whatever the loop did.
    if (hasController) qarnix::VRUserInput()->RemoveInputDevice(controller);
    tracking->RemoveTrackingSystem(qarnix::TrackingSystem_Lighthouse);
    settings->SetString("HmdTrackingType", previousType);
    settings->SetString("HmdSettings", previousFile);
    std::filesystem::remove(headsetFile);
    // Success also needs at least one headset pose, not merely a started and connected source.
    return result == qarnix::VRTrackingError_None && connected && poses > 0;
}

}  // namespace demo
