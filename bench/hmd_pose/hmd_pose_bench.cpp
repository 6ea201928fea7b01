// The head-pose query against the pipe it no longer waits on, in one run with a real
// QarnixSystem: GetHmdPose through the public API (an inertial source with a steady pose),
// a bare SOCK_SEQPACKET round trip on an open socket pair, connect + round trip + close
// against a minimal server, and one library pipe transaction of message 5. Medians in µs;
// the last line is `gethmdpose_us=<m> rtt_us=<m> transaction_us=<m>`.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/pipe_listener.h"
#include "qarnix/qarnix.h"
#include "system_link/call_system_pipe.h"
#include "tracking/tracking_system.h"
#include "tracking/tracking_system_factory.h"

// posix_spawn passes the current environment to the child, including the variables BenchSystem
// sets just before spawning.
extern char** environ;

namespace qarnix {
namespace {

// Each measurement first runs min(count, 200) untimed calls.
constexpr int kWarmUp = 200;
constexpr int kPoseQueries = 20000;
constexpr int kExchanges = 2000;
// The messages are the size of a system pipe message, so the socket round trips move as many bytes
// as a transaction does.
constexpr size_t kMessageBytes = kSystemMessageSize;

// nth_element reorders the caller's vector and puts the upper-middle value in place. The counter
// differences are treated as nanoseconds, and the vector must not be empty.
double MedianUs(std::vector<int64_t>& ns) {
    std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
    return double(ns[ns.size() / 2]) / 1000.0;
}

double Percentile90Us(std::vector<int64_t>& ns) {
    // With 20000 samples the selected index is 18000.
    std::nth_element(ns.begin(), ns.begin() + ns.size() * 9 / 10, ns.end());
    return double(ns[ns.size() * 9 / 10]) / 1000.0;
}

// Times `count` calls one by one.
std::vector<int64_t> Time(int count, const std::function<void()>& call) {
    for (int i = 0; i < std::min(count, kWarmUp); ++i) call();
    std::vector<int64_t> ns(count);
    for (int i = 0; i < count; ++i) {
        // Each call is timed on its own, so the vector keeps every call's duration.
        const int64_t start = platform::CounterNow();
        call();
        ns[i] = platform::CounterNow() - start;
    }
    return ns;
}

// A headset sensor that always reports the same orientation.
class SteadySource : public VRTrackingSystem {
public:
    bool Init(IVRSettings*) override { return true; }
    bool IsConnected() override { return true; }
    void UpdateSettings(IVRSettings*) override {}
    // Every query gets the same pose, so each measurement does the same work.
    bool GetPose(uint32_t, Pose& pose) override {
        pose = Pose{};
        pose.orientation[1] = 0.3826834f;
        pose.orientation[3] = 0.9238795f;
        pose.angularVelocity[1] = 0.001f;
        return true;
    }
};

// QarnixSystem of the SDK tree in a private runtime directory.
class BenchSystem {
public:
    BenchSystem() {
        char pattern[] = "/tmp/qarnix_bench_XXXXXX";
        // mkdtemp replaces the XXXXXX in pattern in place and creates the directory.
        dir_ = mkdtemp(pattern);
        // Setting these before the spawn means both the child and this process's library resolve
        // the pipe inside the private directory.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
        setenv("QARNIX_SDK", QARNIX_SDK_DIR "/", 1);
        const std::string exe = std::string(QARNIX_SDK_DIR) + "/bin/QarnixSystem";
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        // If the spawn fails, pid_ stays -1 and the destructor skips kill and waitpid.
        if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
        // Polls for up to 500 × 10 ms = 5 s for the pipe to appear. It carries on even if it never
        // does, and VR_Init then reports the failure.
        for (int i = 0; i < 500 && !std::filesystem::exists(dir_ / "QarnixPipe"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~BenchSystem() {
        if (pid_ > 0) {
            // waitpid after SIGTERM reaps the child before its directory is removed.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

double GetHmdPoseUs(double* p90) {
    // From here on, a TrackingSystem_Yei added through the API is built as a SteadySource.
    InstallTrackingSystemCreator(TrackingSystem_Yei, [] { return std::unique_ptr<VRTrackingSystem>(new SteadySource); });
    IVRTracking* tracking = VRTracking();
    uint32_t id = 0;
    // Any of the three setup steps failing returns -1, which Run turns into exit code 1.
    if (tracking->AddTrackingSystem(TrackingSystem_Yei, false) != VRTrackingError_None ||
        tracking->AddRigidBody(TrackingSystem_Yei, nullptr, 0, &id) != VRTrackingError_None ||
        tracking->SetHmdRigidId(id) != VRTrackingError_None) {
        std::fprintf(stderr, "bench_hmd_pose: could not set up the headset rigid body\n");
        return -1.0;
    }
    int failures = 0;
    Pose pose;
    // Failed queries are counted, not fatal, so a failure still yields timings.
    auto ns = Time(kPoseQueries, [&] { failures += tracking->GetHmdPose(&pose, 20, false) != VRTrackingError_None; });
    if (failures != 0) std::fprintf(stderr, "bench_hmd_pose: %d pose queries failed\n", failures);
    tracking->RemoveAllTrackingSystems();
    InstallTrackingSystemCreator(TrackingSystem_Yei, {});
    *p90 = Percentile90Us(ns);
    return MedianUs(ns);
}

double SocketPairRoundTripUs() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1.0;
    // The echo thread owns fds[1] by value. It stops on end of stream, on an error, or on a short
    // send.
    std::thread echo([fd = fds[1]] {
        char buffer[kMessageBytes];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE.
            if (n <= 0 || send(fd, buffer, size_t(n), MSG_NOSIGNAL) != n) return;
        }
    });
    char message[kMessageBytes] = {};
    auto ns = Time(kExchanges, [&] {
        send(fds[0], message, sizeof message, MSG_NOSIGNAL);
        recv(fds[0], message, sizeof message, 0);
    });
    // shutdown makes the echo thread's recv return 0, so it must come before join, or the join
    // would wait forever.
    shutdown(fds[0], SHUT_RDWR);
    echo.join();
    close(fds[0]);
    close(fds[1]);
    return MedianUs(ns);
}

// connect + one round trip + close against a server that answers each connection at once.
double ConnectRoundTripCloseUs(const std::filesystem::path& dir) {
    std::string error;
    const std::string path = (dir / "bench_echo").string();
    auto listener = platform::PipeListener::Create(path, &error);
    if (!listener) return -1.0;
    // The server thread accepts until Accept returns nothing after Stop, and echoes one message
    // per connection.
    std::thread server([&] {
        char buffer[kMessageBytes];
        while (auto connection = listener->Accept())
            if (connection->Receive(buffer, sizeof buffer, 1000)) connection->Send(buffer, sizeof buffer);
    });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf truncates a path that is longer than sun_path.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    char message[kMessageBytes] = {};
    auto ns = Time(kExchanges, [&] {
        // Each timed call includes creating the socket; the descriptor is closed whether or not
        // connect succeeds.
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            send(fd, message, sizeof message, MSG_NOSIGNAL);
            recv(fd, message, sizeof message, 0);
        }
        close(fd);
    });
    // Stop must come before join so the Accept loop can end.
    listener->Stop();
    server.join();
    return MedianUs(ns);
}

// Message 5 is not one the library sends: QarnixSystem refuses it, a whole transaction all the same.
double TransactionUs() {
    constexpr uint8_t kUnusedMessageId = 5;
    const SystemMessage request = MakeRequest(kUnusedMessageId, kNoClientId);
    SystemMessage reply;
    int failures = 0;
    // The reply is discarded; only whether CallSystemPipe succeeded is counted.
    auto ns = Time(kExchanges, [&] { failures += !CallSystemPipe(request, reply); });
    if (failures != 0) std::fprintf(stderr, "bench_hmd_pose: %d transactions failed\n", failures);
    return MedianUs(ns);
}

int Run() {
    // The system is created before VR_Init so that the environment is set and the server is
    // starting. On an early return, its destructor still stops the child.
    BenchSystem system;
    if (VR_Init() != VRInitError_None) {
        std::fprintf(stderr, "bench_hmd_pose: VR_Init failed (is build/sdk/bin/QarnixSystem built?)\n");
        return 1;
    }
    double poseP90 = 0.0;
    const double pose = GetHmdPoseUs(&poseP90);
    // The two socket measurements do not use QarnixSystem; the transaction goes through its pipe.
    const double rtt = SocketPairRoundTripUs();
    const double connectRtt = ConnectRoundTripCloseUs(system.dir());
    const double transaction = TransactionUs();
    VR_Shutdown();
    std::printf("GetHmdPose (public API, %d queries):      median %.2f us, 90th percentile %.2f us\n", kPoseQueries,
                pose, poseP90);
    std::printf("bare SOCK_SEQPACKET round trip (open pair): median %.2f us\n", rtt);
    std::printf("connect + round trip + close:               median %.2f us\n", connectRtt);
    // A failed connect measurement is -1, so the ratio is printed as 0 instead.
    std::printf("pipe transaction of message 5 (library):    median %.2f us (%.2fx connect + round trip + close)\n",
                transaction, connectRtt > 0 ? transaction / connectRtt : 0.0);
    std::printf("gethmdpose_us=%.2f rtt_us=%.2f transaction_us=%.2f\n", pose, rtt, transaction);
    // Only a failed pose setup affects the exit code; other failures appear as -1 in the output.
    return pose < 0 ? 1 : 0;
}

}  // namespace
}  // namespace qarnix

int main() { return qarnix::Run(); }
