// hello_xr, the distribution's unmodified OpenXR sample, on the simulated headset: OpenGL
// through Xlib on a private Xvfb server (with a preloaded stand-in for the VidMode calls it
// makes unchecked), the core validation layer enabled, standard input held open so that it
// keeps running, and the runtime's own setting ending the session after a few frames. The
// test reads the exit code, the runtime's trace (frames, states, creates and destroys), the
// validation report and what the headset's displays scanned out.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/openxr/openxr_run_record.h"
#include "tests/openxr/openxr_runtime_fixture.h"
#include "tests/support/xvfb_server.h"

extern char** environ;

namespace qarnix::test {
namespace {

constexpr uint64_t kFrames = 8;
constexpr int kRunLimitS = 240;  // a bound on a hung run, not a speed requirement
// hello_xr clears its sRGB swapchain images to dark slate grey (0.184, 0.310, 0.310) with sRGB
// writes off: the texels hold 47, 79, 79, which the displays show as they are.
bool IsClearColour(const uint8_t* p) {
    constexpr uint8_t kStored[3] = {47, 79, 79};
    constexpr int kTolerance = 2;
    return Near(p, kStored, kTolerance);
}

// Runs a program with extra environment entries; standard input is a pipe the test holds open.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                 const std::filesystem::path& output) {
        int in[2];
        if (pipe(in) != 0) return;
        stdinWrite_ = in[1];
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp, args;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argvCopy = argv;
        for (auto& a : argvCopy) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
    }
    ~ChildProcess() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdinWrite_ >= 0) close(stdinWrite_);
    }
    bool Started() const { return pid_ > 0; }
    // The exit code, or -1 when it had to be killed at the bound.
    int Wait(int limitS) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitS);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdinWrite_ = -1;
    bool ended_ = false;
};

TEST(HelloXr, RunsOnTheSimulatedHeadsetUnderValidation) {
    if (!std::filesystem::exists(HELLO_XR_PROGRAM)) GTEST_SKIP() << "hello_xr is not installed";
    HeadsetEnvironment headset;
    ASSERT_TRUE(headset.Ready()) << headset.SystemOutput();
    XvfbServer x("1024x768x24");
    if (!x.Spawned()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(x.Started());

    const std::filesystem::path dir = headset.Dirs().root();
    const std::filesystem::path trace = dir / "trace.txt";
    const std::filesystem::path validation = dir / "validation.txt";
    const std::filesystem::path output = dir / "hello_xr.txt";
    const std::filesystem::path runtimeLog = dir / "runtime.log";
    ChildProcess app({HELLO_XR_PROGRAM, "-g", "OpenGL"},
                     {"XR_RUNTIME_JSON=" QARNIX_OPENXR_MANIFEST, "XR_ENABLE_API_LAYERS=XR_APILAYER_LUNARG_core_validation",
                      "XR_CORE_VALIDATION_EXPORT_TYPE=text", "XR_CORE_VALIDATION_FILE_NAME=" + validation.string(),
                      "QARNIX_OPENXR_TRACE=" + trace.string(), "QARNIX_OPENXR_LOG=" + runtimeLog.string(),
                      "QARNIX_OPENXR_EXIT_AFTER_FRAMES=" + std::to_string(kFrames),
                      "QARNIX_OPENXR_SCANOUT_DIR=" + dir.string(), "LD_PRELOAD=" SANITIZER_PRELOAD " " VIDMODE_STAND_IN,
                      "ASAN_OPTIONS=detect_leaks=0"},
                     output);
    ASSERT_TRUE(app.Started());
    const int exitCode = app.Wait(kRunLimitS);
    const std::string log = FileText(output);
    ASSERT_EQ(exitCode, 0) << log;

    const RunRecord record = ReadRunRecord(trace);
    EXPECT_EQ(record.frames, kFrames) << log;
    EXPECT_EQ(record.states, kExitSequence) << log;
    EXPECT_GT(record.created.at("Swapchain"), 0);
    // hello_xr's GLX context shares nothing with the runtime's EGL context, but both import the
    // same memory objects (the software driver the tests run on offers them): no copy through memory.
    EXPECT_EQ(record.swapchains, (std::map<std::string, int>{{"shared", record.created.at("Swapchain")}}))
        << FileText(runtimeLog);
    // Every handle the application created it destroyed; actions go with their action set.
    std::map<std::string, int> created = record.created;
    created.erase("Action");
    EXPECT_EQ(created, record.destroyed);
    // The layer writes its report file with its first message: no file, no message.
    const std::string report = FileText(validation);
    EXPECT_EQ(report.find("VUID"), std::string::npos) << report;
    EXPECT_EQ(report.find("Error"), std::string::npos) << report;

    const auto images = ScanoutImages(dir);
    ASSERT_EQ(images.size(), 2u) << FileText(runtimeLog);  // one per headset display
    for (const auto& path : images) {
        SCOPED_TRACE(path.string());
        framework::Image image;
        ASSERT_TRUE(framework::LoadImageFile(path.string(), &image));
        const ColourCounts clear = CountColour(image, IsClearColour);
        const uint64_t pixels = uint64_t(image.width) * image.height;
        // The clear colour fills much of the lenses' view, the cubes show in other colours.
        EXPECT_GT(clear.matching, pixels / 10) << "most common colour " << DominantColour(image);
        EXPECT_GT(clear.other, pixels / 1000);
    }
}

}  // namespace
}  // namespace qarnix::test
