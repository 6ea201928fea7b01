// A real QarnixSystem for a test: started from the SDK tree on the test's own
// IPC directory, stopped (SIGTERM, then reaped) when the object goes away.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qarnix::test {

class SystemProcess {
public:
    // Extra command-line arguments, e.g. {"-c", "/path/config.json"}.
    explicit SystemProcess(std::vector<std::string> args = {}) {
        const std::string program = std::string(QARNIX_SDK_DIR) + "/bin/QarnixSystem";
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        EXPECT_GT(pid_, 0) << "cannot start " << program;
        EXPECT_TRUE(WaitForPipe()) << "QarnixSystem did not open its pipe";
    }
    ~SystemProcess() { Stop(); }
    SystemProcess(const SystemProcess&) = delete;
    SystemProcess& operator=(const SystemProcess&) = delete;

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    static std::string PipePath() { return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/QarnixPipe"; }

    // Bounded: the process answers within moments or the test fails.
    bool WaitForPipe() const {
        constexpr int kAttempts = 1000;  // ten seconds on a busy machine
        constexpr auto kPause = std::chrono::milliseconds(10);
        for (int i = 0; i < kAttempts; ++i) {
            if (Connectable()) return true;
            int status = 0;
            if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == pid_) return false;
            std::this_thread::sleep_for(kPause);
        }
        return false;
    }

    static bool Connectable() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = PipePath();
        if (path.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

    pid_t pid_ = -1;
};

}  // namespace qarnix::test
