// The headset tracked end to end over the network: the OWL server simulator as a child
// process on loopback, the PhaseSpace source's reader thread, the tracking service.
#include "optical_tracking_step.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "demo_pose.h"
#include "owl_simulator_process.h"
#include "qarnix/qarnix.h"
#include "qarnix/tracking_setup.h"

namespace demo {

namespace {

// Written into the trackers file as the id of the headset's tracker.
constexpr int kTrackerId = 3;
// Five pose attempts at 200 ms each add up to the one second of positions that the step prints.
constexpr int kReports = 5;
constexpr auto kReportInterval = std::chrono::milliseconds(200);

// Three markers of the headset on tracker 3, positions in millimetres.
std::string WriteTrackersFile() {
    // The process id in the name keeps two demo runs from writing the same file. The std::ofstream
    // temporary is destroyed at the end of the statement, so the file is flushed and closed before
    // its path is returned.
    auto path = std::filesystem::temp_directory_path() / ("qarnix_demo_trackers_" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << R"({"trackers": [{"id": )" << kTrackerId << R"(, "markers": [
        {"id": 0, "name": "left", "options": "pos=-80,20,-60"},
        {"id": 1, "name": "right", "options": "pos=80,20,-60"},
        {"id": 2, "name": "top", "options": "pos=0,70,-20"}]}]})";
    return path.string();
}

}  // namespace

bool RunOpticalTrackingStep() {
    std::printf("== InitHmdTracking with a simulated PhaseSpace server\n");
    OwlSimulatorProcess server;
    if (!server.Start()) {
        std::printf("could not start qarnix_owl_sim\n");
        return false;
    }
    const std::string address = server.Address();
    std::printf("simulated server on %s (TCP port %d)\n", address.c_str(), server.TcpPort());

    qarnix::IVRSettings* settings = qarnix::VRSettings();
    // Zero-filled so the buffer stays a terminated string even if GetString writes nothing; it is
    // written back at the end so later steps see the tracking type from before this one.
    char previousType[qarnix::kSettingsStringSize] = {};
    settings->GetString("HmdTrackingType", previousType);
    settings->SetString("HmdTrackingType", "PhaseSpace");
    settings->SetString("Tracking/PhaseSpace/IpAddress", address.c_str());
    const std::string trackersFile = WriteTrackersFile();
    const qarnix::EVRTrackingError result = qarnix::InitHmdTracking(trackersFile.c_str(), false);
    // The trackers file lives on disk only for the InitHmdTracking call and is removed whatever
    // that call returned.
    std::filesystem::remove(trackersFile);
    qarnix::IVRTracking* tracking = qarnix::VRTracking();
    const bool connected = tracking->IsTrackingSystemConnected(qarnix::TrackingSystem_PhaseSpace);
    std::printf("InitHmdTracking: %d, PhaseSpace connected: %s, cameras: %u\n", int(result), connected ? "yes" : "no",
                unsigned(tracking->GetPhaseSpaceCameraCount()));

    int poses = 0;
    // If InitHmdTracking failed or PhaseSpace is not connected, the loop runs zero times and
    // control still reaches the cleanup below.
    for (int i = 0; result == qarnix::VRTrackingError_None && connected && i < kReports; ++i) {
        qarnix::Pose pose;
        // A missed pose is not printed but still uses up one of the kReports attempts.
        if (!NextHmdPose(tracking, kReportInterval, true, &pose)) continue;
        ++poses;
        std::printf("  t=%6llu ms  position (%+8.2f, %+8.2f, %+8.2f) mm  orientation (%+.4f, %+.4f, %+.4f, %+.4f)\n",
                    static_cast<unsigned long long>(pose.timestamp), pose.position[0], pose.position[1],
                    pose.position[2], pose.orientation[0], pose.orientation[1], pose.orientation[2],
                    pose.orientation[3]);
    }
    // The source is removed and the tracking type restored on every path past Start; the simulator
    // itself is stopped by the server's destructor when the function returns.
    tracking->RemoveTrackingSystem(qarnix::TrackingSystem_PhaseSpace);
    settings->SetString("HmdTrackingType", previousType);
    // Success also needs at least one pose to have arrived, not just a connection.
    return result == qarnix::VRTrackingError_None && connected && poses > 0;
}

}  // namespace demo
