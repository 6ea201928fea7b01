// An application while its background process fails: killed, stopped so that it accepts
// requests and never answers, restarted. The application goes on, its calls fail clearly
// within the pipe's time-out, and a restarted process is used again.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qarnix/sdk.h"
#include "qarnix/settings.h"
#include "qarnix/tracking.h"
#include "system_link/call_system_pipe.h"
#include "tests/qarnix_system/running_system.h"
#include "tests/support/test_dirs.h"

namespace qarnix {
namespace {

class SystemFaults : public ::testing::Test {
protected:
    void SetUp() override { setenv("QARNIX_SDK", QARNIX_SDK_DIR, 1); }
    void TearDown() override { VR_Shutdown(); }

    // Starts QarnixSystem and waits until it answers (a killed one leaves its pipe file).
    std::unique_ptr<test::RunningSystem> Start(const char* output) {
        auto system = std::make_unique<test::RunningSystem>(std::vector<std::string>{}, dirs_.root() / output);
        const bool answers = test::WaitUntil([] {
            SystemMessage reply;
            return CallSystemPipe(MakeRequest(MsgVrStatus, kNoClientId), reply) && reply.messageId == MsgVrStatus;
        });
        EXPECT_TRUE(answers);
        return system;
    }
    // A stop signal reaches each thread of the process in its own time: wait until every one
    // of them is stopped, or one may still answer the next request.
    static bool AllThreadsStopped(pid_t pid) {
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const size_t end = line.rfind(')');
            if (end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'T') return false;
        }
        return !error;
    }
    // The settings file QarnixSystem keeps (the same path for both processes).
    static std::string SavedSettings() {
        char path[kMaxPath] = {};
        VR_GetSettingsPath(SettingsType_SettingsFile, path);
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }

    test::TestDirs dirs_;
};

TEST_F(SystemFaults, KilledProcessFailsCommitsUntilARestartedOneServesThem) {
    auto system = Start("first.txt");
    ASSERT_EQ(VR_Init(), VRInitError_None);
    IVRSettings* settings = VRSettings();
    IVRTracking* tracking = VRTracking();
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(tracking, nullptr);
    Pose pose{};
    const EVRTrackingError poseResult = tracking->GetHmdPose(&pose, 0, false);

    EXPECT_EQ(system->Stop(SIGKILL), 128 + SIGKILL);
    // Poses do not need the background process.
    EXPECT_EQ(tracking->GetHmdPose(&pose, 0, false), poseResult);
    settings->SetString("Faults/Commit", "while gone");
    EXPECT_EQ(settings->CommitSettings(), VRSettingsError_SystemUnreachable);

    // The restarted process publishes its segments afresh; the application's commit reaches it.
    auto restarted = Start("second.txt");
    settings->SetString("Faults/Commit", "after restart");
    EXPECT_EQ(settings->CommitSettings(), VRSettingsError_None);
    EXPECT_NE(SavedSettings().find("after restart"), std::string::npos) << SavedSettings();
    EXPECT_EQ(tracking->GetHmdPose(&pose, 0, false), poseResult);
}

TEST_F(SystemFaults, ProcessThatAcceptsAndNeverAnswersFailsCallsUntilItResumes) {
    auto system = Start("output.txt");
    ASSERT_EQ(VR_Init(), VRInitError_None);
    IVRSettings* settings = VRSettings();
    ASSERT_NE(settings, nullptr);

    // Stopped, it still takes connections into its queue but answers none.
    ASSERT_EQ(kill(system->pid(), SIGSTOP), 0);
    ASSERT_TRUE(test::WaitUntil([&] { return AllThreadsStopped(system->pid()); }));
    settings->SetString("Faults/Commit", "unanswered");
    EXPECT_EQ(settings->CommitSettings(), VRSettingsError_SystemUnreachable);

    ASSERT_EQ(kill(system->pid(), SIGCONT), 0);
    settings->SetString("Faults/Commit", "answered");
    EXPECT_EQ(settings->CommitSettings(), VRSettingsError_None);
    EXPECT_NE(SavedSettings().find("answered"), std::string::npos) << SavedSettings();
}

}  // namespace
}  // namespace qarnix
