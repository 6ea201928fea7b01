// The headset tracked end to end over the network: the OWL server simulator as a child
// process on loopback, the PhaseSpace source's reader thread, the tracking service.
#include "optical_tracking_step.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "qarnix/qarnix.h"
#include "qarnix/tracking_setup.h"

extern char** environ;

namespace demo {

namespace {

constexpr int kOwlBasePort = 8000;  // the server listens on 8000 + its port index
constexpr int kTrackerId = 3;
constexpr int kReports = 5;
constexpr auto kReportInterval = std::chrono::milliseconds(200);
constexpr auto kStartLimit = std::chrono::seconds(5);

// A TCP port of the loopback address that nothing uses right now.
int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    return ok ? ntohs(a.sin_port) : -1;
}

bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    ::close(fd);
    return ok;
}

// The simulator as a child process; stopped when this goes.
class SimulatorProcess {
public:
    bool Start(int portIndex) {
        std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qarnix_owl_sim").string();
        std::string index = std::to_string(portIndex);
        char* argv[] = {tool.data(), const_cast<char*>("--port-index"), index.data(), nullptr};
        if (posix_spawn(&pid_, tool.c_str(), nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
            return false;
        }
        // The source must find the server where it looks, or it would go scanning the network.
        auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (!Accepts(kOwlBasePort + portIndex)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    ~SimulatorProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// Three markers of the headset on tracker 3, positions in millimetres.
std::string WriteTrackersFile() {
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
    int port = FreeLoopbackPort();
    SimulatorProcess server;
    if (port <= kOwlBasePort || !server.Start(port - kOwlBasePort)) {
        std::printf("could not start qarnix_owl_sim\n");
        return false;
    }
    std::string address = "127.0.0.1:" + std::to_string(port - kOwlBasePort);
    std::printf("simulated server on %s (TCP port %d)\n", address.c_str(), port);

    qarnix::IVRSettings* settings = qarnix::VRSettings();
    char previousType[qarnix::kSettingsStringSize] = {};
    settings->GetString("HmdTrackingType", previousType);
    settings->SetString("HmdTrackingType", "PhaseSpace");
    settings->SetString("Tracking/PhaseSpace/IpAddress", address.c_str());
    const std::string trackersFile = WriteTrackersFile();
    const qarnix::EVRTrackingError result = qarnix::InitHmdTracking(trackersFile.c_str(), false);
    std::filesystem::remove(trackersFile);
    qarnix::IVRTracking* tracking = qarnix::VRTracking();
    const bool connected = tracking->IsTrackingSystemConnected(qarnix::TrackingSystem_PhaseSpace);
    std::printf("InitHmdTracking: %d, PhaseSpace connected: %s, cameras: %u\n", int(result), connected ? "yes" : "no",
                unsigned(tracking->GetPhaseSpaceCameraCount()));

    int poses = 0;
    for (int i = 0; result == qarnix::VRTrackingError_None && connected && i < kReports; ++i) {
        std::this_thread::sleep_for(kReportInterval);
        qarnix::Pose pose;
        if (tracking->GetHmdPose(&pose, 0, true) != qarnix::VRTrackingError_None) {
            std::printf("  no headset pose yet\n");
            continue;
        }
        ++poses;
        std::printf("  t=%6llu ms  position (%+8.2f, %+8.2f, %+8.2f) mm  orientation (%+.4f, %+.4f, %+.4f, %+.4f)\n",
                    static_cast<unsigned long long>(pose.timestamp), pose.position[0], pose.position[1],
                    pose.position[2], pose.orientation[0], pose.orientation[1], pose.orientation[2],
                    pose.orientation[3]);
    }
    tracking->RemoveTrackingSystem(qarnix::TrackingSystem_PhaseSpace);
    settings->SetString("HmdTrackingType", previousType);
    return result == qarnix::VRTrackingError_None && connected && poses > 0;
}

}  // namespace demo
