// The pipe socket tells who serves it (SO_PEERCRED); that is the process to stop afterwards.
#include "demo_housekeeping.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// posix_spawn is handed this environment, so the child inherits the demo's variables.
extern char** environ;

namespace demo {

namespace {

// 250 polls of 20 ms bound each wait at five seconds; starting uses the same interval.
constexpr auto kStopPoll = std::chrono::milliseconds(20);
constexpr int kStopPolls = 250;  // five seconds at most
constexpr int kStartPolls = 250;

std::string PipePath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or empty XDG_RUNTIME_DIR falls back to a per-user folder; uid 1000 gives
    // /tmp/qarnix-1000/QarnixPipe.
    std::string dir = (runtime && *runtime) ? runtime : "/tmp/qarnix-" + std::to_string(getuid());
    return dir + "/QarnixPipe";
}

}  // namespace

pid_t BackgroundProcessId() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = PipePath();
    // The path and its terminator must fit in sun_path; a longer one counts as no process.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    pid_t pid = -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ucred cred{};
        socklen_t length = sizeof cred;
        // SO_PEERCRED reports the pid of the process at the other end, which is the one serving
        // the pipe.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0) pid = cred.pid;
    }
    close(fd);
    return pid;
}

pid_t StartBackgroundProcess(const std::string& configFile) {
    const char* sdk = std::getenv("QARNIX_SDK");
    if (!sdk || !*sdk) return -1;
    std::string program = std::string(sdk) + "/bin/QarnixSystem";
    std::string config = configFile;
    // exec-style argv needs mutable char pointers and a null terminator, hence the local copies.
    std::vector<char*> argv = {program.data(), const_cast<char*>("--config"), config.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    for (int i = 0; i < kStartPolls; ++i) {
        // Start-up counts as done only once the pipe's peer is the spawned pid itself.
        if (BackgroundProcessId() == pid) return pid;
        if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;  // it gave up (another one is running)
        std::this_thread::sleep_for(kStopPoll);
    }
    // On timeout the child is terminated, and the blocking waitpid reaps it.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
}

bool StopBackgroundProcess(pid_t pid) {
    if (pid <= 0 || kill(pid, SIGTERM) != 0) return false;
    struct stat st {};
    for (int i = 0; i < kStopPolls; ++i) {
        // Stopping counts as done once the pipe path no longer exists, not when the process exits.
        if (stat(PipePath().c_str(), &st) != 0) return true;
        std::this_thread::sleep_for(kStopPoll);
    }
    return false;
}

}  // namespace demo
