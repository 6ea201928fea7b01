// The Qarnix demo: what an application does with the runtime, one small step at a time.
#include <cstdio>
#include <cstring>
#include <string>

#include "demo_housekeeping.h"
#include "fused_tracking_step.h"
#include "headset_step.h"
#include "lighthouse_tracking_step.h"
#include "optical_tracking_step.h"
#include "yei_tracking_step.h"
#include "qarnix/qarnix.h"

namespace {

// Each line already ends in a newline from the logger, so none is added here.
void PrintLogLine(const char* line) { std::printf("  | %s", line); }

// The library's own log, shown as it happens.
void ShowLibraryLog() { qarnix::VRLogger()->SetLineCallback(PrintLogLine); }

// Prints the init status as text and as a number; it succeeds only on VRInitError_None.
bool StartRuntime() {
    std::printf("== VR_Init\n");
    qarnix::EVRInitError error = qarnix::VR_Init();
    char text[256];
    qarnix::GetInitErrorString(error, text, sizeof text);
    std::printf("status: %s (%d)\n", text, int(error));
    return error == qarnix::VRInitError_None;
}

// A few of the settings the runtime runs with, and which layer each came from.
void ShowSettings() {
    // The SettingSource returned by each getter indexes this table.
    static const char* const kSource[] = {"not set", "default", "user"};
    qarnix::IVRSettings* settings = qarnix::VRSettings();
    // These start zeroed, so the print shows a defined value even if a getter leaves its output
    // untouched.
    float ipd = 0;
    char trackingType[qarnix::kSettingsStringSize] = {};
    char port[qarnix::kSettingsStringSize] = {};
    qarnix::SettingSource ipdSource = settings->GetFloat("Rendering/IPD", &ipd);
    qarnix::SettingSource typeSource = settings->GetString("HmdTrackingType", trackingType);
    qarnix::SettingSource portSource = settings->GetString("Tracking/Yei/PortName", port);
    std::printf("settings: IPD %.1f mm (%s), tracking type %s (%s), YEI port \"%s\" (%s)\n", ipd, kSource[ipdSource],
                trackingType, kSource[typeSource], port, kSource[portSource]);
}

void ShowRuntime() {
    // One buffer is reused for the three path queries; each query overwrites the previous result.
    char path[qarnix::kMaxPath];
    std::printf("client id: %u\n", unsigned(qarnix::VR_ClientID()));
    std::printf("SDK version: %s\n", qarnix::kSdkVersion);
    qarnix::VR_GetSettingsPath(qarnix::SettingsType_SdkDirectory, path);
    std::printf("SDK directory: %s\n", path);
    qarnix::VR_GetSettingsPath(qarnix::SettingsType_SettingsFile, path);
    std::printf("settings file: %s\n", path);
    qarnix::VR_GetSettingsPath(qarnix::SettingsType_HmdSettingsFile, path);
    std::printf("HMD settings file: %s\n", path);
    ShowSettings();
}

void StopRuntime() {
    std::printf("== VR_Shutdown\n");
    qarnix::VR_Shutdown();
}

constexpr const char* kDefaultOutputDir = "qarnix_demo_output";

}  // namespace

int main(int argc, char** argv) {
    std::string outputDir = kDefaultOutputDir;
    // Only no arguments or exactly "--out FOLDER" are accepted; anything else prints usage and
    // exits with 2.
    if (argc == 3 && std::strcmp(argv[1], "--out") == 0) {
        outputDir = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--out FOLDER]  (pictures, profile and summary; default %s)\n", argv[0],
                     kDefaultOutputDir);
        return 2;
    }
    std::printf("Qarnix demo, SDK %s\n", qarnix::kSdkVersion);
    // Only a background process that was not there before is the demo's to stop.
    const bool backgroundWasRunning = demo::BackgroundProcessId() > 0;
    // The line callback is installed before VR_Init, so start-up messages are shown too.
    ShowLibraryLog();

    bool started = StartRuntime();
    if (started) ShowRuntime();
    // Each step runs only if everything before it succeeded; the first failure skips the rest.
    if (started) started = demo::RunYeiTrackingStep();
    if (started) started = demo::RunOpticalTrackingStep();
    if (started) started = demo::RunFusedTrackingStep();
    if (started) started = demo::RunLighthouseTrackingStep();
    // Shutdown runs whether start-up succeeded or not.
    StopRuntime();

    // Only a process that appeared during the run is stopped; one that was already there is left
    // alone.
    if (!backgroundWasRunning) {
        pid_t pid = demo::BackgroundProcessId();
        if (pid > 0) {
            bool stopped = demo::StopBackgroundProcess(pid);
            std::printf("background process %d %s\n", int(pid), stopped ? "stopped" : "did not stop");
        }
    }
    // The headset step runs after VR_Shutdown and after any background process was stopped.
    if (started) started = demo::RunHeadsetStep(outputDir);
    std::printf(started ? "demo finished: start-up, tracking, rendering and shut-down succeeded\n" : "demo failed\n");
    // Exit code 0 means success, 1 a failed step, and 2 bad arguments.
    return started ? 0 : 1;
}
