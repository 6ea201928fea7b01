// Runs the real QarnixSystem of the SDK tree as a child of the test, and stops it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qarnix::test {

inline const std::string kSystemExecutable = std::string(QARNIX_SDK_DIR) + "/bin/QarnixSystem";

// Bounded wait for a condition (a start-up or shut-down, never an assertion on speed).
template <typename Condition>
bool WaitUntil(Condition condition) {
    constexpr int kPolls = 1000;
    for (int i = 0; i < kPolls; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Waits for `pid` to end; its exit status, or -1 if it did not end within the bound.
inline int WaitForExit(pid_t pid) {
    int status = -1;
    bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class RunningSystem {
public:
    // Starts QarnixSystem with `args`; its output goes to `outputFile`.
    RunningSystem(const std::vector<std::string>& args, const std::filesystem::path& outputFile)
        : output_(outputFile) {
        std::vector<char*> argv{const_cast<char*>(kSystemExecutable.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, kSystemExecutable.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningSystem() {
        if (pid_ > 0) Stop(SIGTERM);
    }
    RunningSystem(const RunningSystem&) = delete;
    RunningSystem& operator=(const RunningSystem&) = delete;

    pid_t pid() const { return pid_; }
    bool WaitForPipe(const std::filesystem::path& pipe) const {
        return WaitUntil([&] { return std::filesystem::exists(pipe); });
    }
    // Exit status after the signal; -1 when it did not stop.
    int Stop(int signalNumber) {
        kill(pid_, signalNumber);
        return Wait();
    }
    int Wait() {
        int status = WaitForExit(pid_);
        pid_ = -1;
        return status;
    }
    std::string Output() const {
        std::ifstream in(output_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path output_;
};

}  // namespace qarnix::test
