// The real background process: protocol answers, peer checks, single instance, clean stop, auto-start.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "framework/display_description.h"
#include "qarnix/qarnix.h"
#include "system_link/call_system_pipe.h"
#include "tests/qarnix_system/running_system.h"
#include "tests/support/test_dirs.h"

namespace qarnix {
namespace {

using test::RunningSystem;

// Returns whatever CallSystemPipe leaves in the reply and drops its success flag, so callers judge
// each exchange by messageId alone: the request's id on an answer, 0 on an invalid reply.
SystemMessage Exchange(const SystemMessage& request) {
    SystemMessage reply;
    reply.messageId = 0xEE;  // tells "no reply" from an invalid one
    CallSystemPipe(request, reply);
    return reply;
}

// With the default kNoClientId the request asks for a new id; passing an id already granted
// re-announces it. The claimed pid goes at kConnectProcessIdOffset, and the server compares it
// with the caller's real process.
SystemMessage ConnectAs(uint32_t pid, uint8_t clientId = kNoClientId) {
    SystemMessage request = MakeRequest(MsgConnect, clientId);
    WritePayload<uint32_t>(request, pid, kConnectProcessIdOffset);
    return Exchange(request);
}

// A file that cannot be opened yields an empty string, so the log searches that follow fail their
// expectations instead of crashing.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test gets its own directories in dirs_ and at most one running QarnixSystem in system_.
// Calling Start again replaces system_, which destroys the previous RunningSystem; after an
// explicit Stop its pid is -1, so that destructor sends nothing.
class QarnixSystemTest : public ::testing::Test {
protected:
    // output.txt is truncated on every start. The three waits run in order: the spawn gave a pid,
    // the pipe file exists, and a status request is answered.
    void Start(std::vector<std::string> args = {}) {
        system_ = std::make_unique<RunningSystem>(args, dirs_.root() / "output.txt");
        // RunningSystem leaves the pid at -1 when posix_spawn failed.
        ASSERT_GT(system_->pid(), 0);
        ASSERT_TRUE(system_->WaitForPipe(dirs_.pipe())) << system_->Output();
        // A process that has just started may answer its first call only after the call's
        // time-out on a loaded machine: ready means answering.
        ASSERT_TRUE(test::WaitUntil(
            [] { return Exchange(MakeRequest(MsgVrStatus, kNoClientId)).messageId == MsgVrStatus; }))
            << system_->Output();
    }
    // Resetting system_ makes RunningSystem's destructor send SIGTERM and wait, if the process
    // still runs, before the fixture's members go away.
    void TearDown() override { system_.reset(); }

    // Declared before system_, so it is destroyed after the process is stopped.
    test::TestDirs dirs_;
    std::unique_ptr<RunningSystem> system_;
};

// Covers each message the server answers, then ids it does not serve and a request with a nonzero
// header, which both get messageId 0.
TEST_F(QarnixSystemTest, AnswersEveryMessageOfTheProtocol) {
    Start();
    SystemMessage status = Exchange(MakeRequest(MsgVrStatus, kNoClientId));
    ASSERT_EQ(status.messageId, MsgVrStatus);
    EXPECT_EQ(status.header, 0u);
    VrStatusRecord record = ReadPayload<VrStatusRecord>(status);
    EXPECT_TRUE(IsVrStatusReady(record.status));
    EXPECT_STREQ(record.version, "v0.0.62");

    SystemMessage connect = ConnectAs(uint32_t(getpid()));
    ASSERT_EQ(connect.messageId, MsgConnect);
    const uint8_t id = ReadPayload<uint8_t>(connect);
    // Only ids from 1 to 254 are accepted as a grant.
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 254);
    // The same process keeps its id.
    EXPECT_EQ(ReadPayload<uint8_t>(ConnectAs(uint32_t(getpid()), id)), id);

    // The one-byte payload 1 goes under the id just granted.
    SystemMessage tracking = MakeRequest(MsgHmdTrackingState, id);
    WritePayload<uint8_t>(tracking, 1);
    EXPECT_EQ(Exchange(tracking).messageId, MsgHmdTrackingState);

    // Both messages answer with a uint32 payload of 0.
    for (uint8_t msg : {MsgSettingsChanged, MsgUpdateBounds}) {
        SystemMessage reply = Exchange(MakeRequest(msg, kNoClientId));
        EXPECT_EQ(reply.messageId, msg);
        EXPECT_EQ(ReadPayload<uint32_t>(reply), 0u);
    }
    EXPECT_EQ(Exchange(MakeRequest(MsgDisconnect, id)).messageId, MsgDisconnect);

    // Ids it does not serve, and requests with a header, get an invalid reply.
    for (uint8_t msg : {uint8_t(5), uint8_t(6), uint8_t(0), uint8_t(200)})
        EXPECT_EQ(Exchange(MakeRequest(msg, kNoClientId)).messageId, 0) << int(msg);
    // A request that is valid in every other way is refused for its header alone.
    SystemMessage withHeader = MakeRequest(MsgVrStatus, kNoClientId);
    withHeader.header = 1;
    EXPECT_EQ(Exchange(withHeader).messageId, 0);
}

// The claimed pid is one above the caller's own, so it names a process other than the socket's
// peer. The refusal is an invalid reply with header 0, not a missing reply.
TEST_F(QarnixSystemTest, ConnectNamingAnotherProcessIsRefused) {
    Start();
    SystemMessage reply = ConnectAs(uint32_t(getpid()) + 1);
    EXPECT_EQ(reply.messageId, 0);
    EXPECT_EQ(reply.header, 0u);
}

// Tracking state arrives at every pose query; a client without a valid id is named once, not per frame.
TEST_F(QarnixSystemTest, UnknownTrackingClientIsLoggedOncePerClientByte) {
    Start();
    auto sendTrackingState = [](uint8_t clientId, int times) {
        SystemMessage request = MakeRequest(MsgHmdTrackingState, clientId);
        WritePayload<uint8_t>(request, 1);
        for (int i = 0; i < times; ++i) ASSERT_EQ(Exchange(request).messageId, MsgHmdTrackingState);
    };
    // 40 requests in all, 20 under each of two client bytes, must leave exactly two log lines: one
    // for each distinct byte.
    sendTrackingState(kNoClientId, 20);
    sendTrackingState(0, 20);
    const std::string log = ReadText(dirs_.run() / "QarnixSystem.log");
    size_t count = 0;
    // Each search restarts one past the previous hit, so every occurrence is counted once.
    for (size_t at = log.find("which is not its own"); at != std::string::npos;
         at = log.find("which is not its own", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << log;
}

// An empty string in args marks where the path of the written config file goes. In the fourth
// case, flags and single surface 3 come from Rev3, left id 7 from the file, and right id 0 because
// the file sets none.
TEST_F(QarnixSystemTest, HmdInformationFromModelAndConfigFile) {
    struct Case {
        std::vector<std::string> args;
        const char* config;  // written to config.json when set
        HmdInfoRecord expected;
    };
    const Case cases[] = {
        {{}, nullptr, {kHmdInfoDirectMode, {}, 1, 2, 0}},
        {{"--hmd", "Rev3"}, nullptr, {kHmdInfoDirectMode, {}, 0, 0, 3}},
        {{"--config", ""}, R"({"HmdModel": "Rev1", "DirectMode": false, "LeftDisplayId": 7, /* comment */ "RightDisplayId": 8})",
         {0, {}, 7, 8, 0}},
        // A model named on the command line replaces the file's; the file's keys still apply.
        {{"--config", "", "--hmd", "Rev3"}, R"({"HmdModel": "Rev1", "LeftDisplayId": 7})", {kHmdInfoDirectMode, {}, 7, 0, 3}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // std::find relies on every case with a config having an "" placeholder in its args.
        if (c.config) {
            std::ofstream(dirs_.root() / "config.json") << c.config;
            *std::find(args.begin(), args.end(), "") = (dirs_.root() / "config.json").string();
        }
        Start(args);
        SystemMessage reply = Exchange(MakeRequest(MsgHmdInfo, kNoClientId));
        ASSERT_EQ(reply.messageId, MsgHmdInfo);
        HmdInfoRecord info = ReadPayload<HmdInfoRecord>(reply);
        EXPECT_EQ(info.flags, c.expected.flags);
        EXPECT_EQ(info.leftDisplayId, c.expected.leftDisplayId);
        EXPECT_EQ(info.rightDisplayId, c.expected.rightDisplayId);
        EXPECT_EQ(info.singleSurfaceDisplayId, c.expected.singleSurfaceDisplayId);
        // Each instance must exit with 0 on SIGTERM before the next Start reuses the same pipe
        // path.
        EXPECT_EQ(system_->Stop(SIGTERM), 0);
    }
}

// The silent socket is connected before the load begins. Eight threads of 25 exchanges each must
// all be answered: 200 in all.
TEST_F(QarnixSystemTest, ServesManyClientsAtOnceAndIgnoresSilentOnes) {
    Start();
    // A client that connects and never sends must not hold up the others.
    int silent = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, dirs_.pipe().c_str());
    ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    constexpr int kThreads = 8;
    constexpr int kExchanges = 25;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kExchanges; ++i)
                if (Exchange(MakeRequest(MsgVrStatus, kNoClientId)).messageId == MsgVrStatus) ++answered;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), kThreads * kExchanges);
    close(silent);
}

// Threads of a process, from /proc.
size_t ThreadCount(pid_t pid) {
    // /proc/<pid>/task holds one entry per thread of the process.
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        ++count;
    return count;
}

// Many clients that connect and send nothing hold no thread each and hold up no one: the
// others are answered meanwhile, and the silent ones are dropped after their time-out.
TEST_F(QarnixSystemTest, SilentClientsHoldNoThreadAndNoOne) {
    Start();
    ASSERT_EQ(Exchange(MakeRequest(MsgVrStatus, kNoClientId)).messageId, MsgVrStatus);
    // The count is taken after an answered request, so threads the server starts for serving
    // already exist.
    const size_t threadsServing = ThreadCount(system_->pid());

    constexpr int kSilent = 40;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, dirs_.pipe().c_str());
    std::vector<int> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(socket(AF_UNIX, SOCK_SEQPACKET, 0));
        const timeval bound{10, 0};  // a server that never drops them fails the test, not hangs it
        // With the receive time-out, a recv on a connection that is never dropped returns -1 after
        // 10 s instead of blocking.
        setsockopt(silent.back(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        ASSERT_EQ(connect(silent.back(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    int answered = 0;
    // Each comparison adds 1 when answered, 0 otherwise.
    for (int i = 0; i < 20; ++i) answered += Exchange(MakeRequest(MsgVrStatus, kNoClientId)).messageId == MsgVrStatus;
    EXPECT_EQ(answered, 20);
    // Forty open connections added no thread to the process.
    EXPECT_EQ(ThreadCount(system_->pid()), threadsServing);

    // Each silent one is closed by the server in the end, and named in the log.
    for (int fd : silent) {
        char byte;
        // recv returns 0 only on an orderly close by the server; a time-out gives -1 and fails.
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0);  // end of stream once dropped
        close(fd);
    }
    const std::string log = ReadText(dirs_.run() / "QarnixSystem.log");
    size_t dropped = 0;
    for (size_t at = log.find("sent no complete message"); at != std::string::npos;
         at = log.find("sent no complete message", at + 1))
        ++dropped;
    // Each of the 40 dropped connections is named exactly once.
    EXPECT_EQ(dropped, size_t(kSilent)) << log;
}

// The socket's permission bits must be 0600: read and write for the owner only.
TEST_F(QarnixSystemTest, SocketIsPrivateAndASecondInstanceIsRefused) {
    Start();
    struct stat st {};
    ASSERT_EQ(stat(dirs_.pipe().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The second instance uses the same environment and so the same pipe. It must exit with 1 on
    // its own; after Wait its pid is -1, so its destructor signals nothing.
    RunningSystem second({}, dirs_.root() / "second.txt");
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Output().find("another instance is running"), std::string::npos) << second.Output();
    // The first one still serves.
    EXPECT_EQ(Exchange(MakeRequest(MsgVrStatus, kNoClientId)).messageId, MsgVrStatus);
}

// The displays the simulated driver of every application enumerates, while QarnixSystem runs.
TEST_F(QarnixSystemTest, PublishesItsSimulatedDisplaysWhileRunning) {
    // secondPhaseNs is checked on the last display only. The config's DisplayPhaseOffsetUs 700
    // becomes 700'000 ns.
    struct Case {
        std::vector<std::string> args;
        const char* config;
        std::vector<uint32_t> ids;
        double refreshHz;
        int64_t secondPhaseNs;
        uint32_t width;
    };
    const Case cases[] = {
        {{}, nullptr, {1, 2}, 60.0, 200'000, 1440},
        {{"--hmd", "Rev3"}, nullptr, {3}, 60.0, 0, 4320},
        {{"--config", ""}, R"({"DisplayRefreshHz": 12.5, "DisplayPhaseOffsetUs": 700, "DriverDisplayIds": [1, 4]})",
         {1, 4}, 12.5, 700'000, 1440},
    };
    // The description file lives in the run directory only while the process runs, as the check
    // after each Stop shows.
    const auto path = dirs_.run() / framework::kDisplayDescriptionFile;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (c.config) {
            std::ofstream(dirs_.root() / "config.json") << c.config;
            *std::find(args.begin(), args.end(), "") = (dirs_.root() / "config.json").string();
        }
        Start(args);
        const auto displays = framework::ReadDisplayDescription(path.string());
        ASSERT_EQ(displays.size(), c.ids.size());
        for (size_t i = 0; i < displays.size(); ++i) {
            EXPECT_EQ(displays[i].id, c.ids[i]);
            EXPECT_EQ(displays[i].refreshHz, c.refreshHz);
            EXPECT_EQ(displays[i].width, c.width);
        }
        // For the default model the second of its two displays has offset 200'000 ns; Rev3's
        // single display has 0.
        EXPECT_EQ(displays.back().phaseOffsetNs, c.secondPhaseNs);
        EXPECT_EQ(system_->Stop(SIGTERM), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// Stop returns 0 only for a normal exit with status 0. A process killed by the signal would give
// 128 plus its number, for example 143 for SIGTERM.
TEST_F(QarnixSystemTest, StopsCleanlyOnSignals) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        Start({"--foreground"});
        EXPECT_EQ(system_->Stop(signalNumber), 0) << signalNumber;
        // A clean stop removes both the pipe and the lock file.
        EXPECT_FALSE(std::filesystem::exists(dirs_.pipe()));
        EXPECT_FALSE(std::filesystem::exists(dirs_.run() / "QarnixSystem.lock"));
        std::string log = ReadText(dirs_.run() / "QarnixSystem.log");
        EXPECT_NE(log.find("QarnixSystem: Stopping on signal " + std::to_string(signalNumber)), std::string::npos);
        EXPECT_NE(log.find("QarnixSystem: Stopped."), std::string::npos);
        // --foreground mirrors the log on standard error.
        EXPECT_NE(system_->Output().find("QarnixSystem: Stopped."), std::string::npos);
    }
}

// Removing the pipe file is enough to make the process exit with status 0.
TEST_F(QarnixSystemTest, StopsWhenItsPipeIsRemoved) {
    Start();
    std::filesystem::remove(dirs_.pipe());
    EXPECT_EQ(system_->Wait(), 0);
}

// The directories and the socket are opened to everyone, so only the server's check of the
// connecting user can refuse the call.
TEST_F(QarnixSystemTest, ForeignUsersAreRefusedEvenWithOpenPermissions) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Start();
    // Open the way on purpose: the peer check must hold on its own.
    chmod(dirs_.root().c_str(), 0755);
    chmod(dirs_.run().c_str(), 0777);
    chmod(dirs_.pipe().c_str(), 0777);
    // The child's exit code carries the outcome: 3 when it could not become user 65534, 1 when the
    // call went through, 0 when it was refused. The group is set before the user because an
    // unprivileged process can no longer change its group.
    pid_t child = fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
        SystemMessage reply;
        bool ok = CallSystemPipe(MakeRequest(MsgVrStatus, kNoClientId), reply);
        _exit(ok ? 1 : 0);
    }
    EXPECT_EQ(test::WaitForExit(child), 0);
    EXPECT_NE(ReadText(dirs_.run() / "QarnixSystem.log").find("Refused a client of user 65534"), std::string::npos);
}

// Help exits with 0, usage errors exit with 2, and bad values exit with 1. "rate.json" is replaced
// by its full path before the run.
TEST(QarnixSystemCommandLine, HelpAndUsageErrors) {
    test::TestDirs dirs;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* output;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage:"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--hmd"}, 2, "missing value after --hmd"},
        {{"--hmd", "Nope"}, 1, "unknown headset model \"Nope\""},
        {{"--config", "/nonexistent.json"}, 1, "cannot open /nonexistent.json"},
        {{"--config", "rate.json"}, 1, "\"DisplayRefreshHz\" must be above 0 and at most the model's"},
        {{"--help"}, 0, "\"DisplayPhaseOffsetUs\""},
    };
    std::ofstream(dirs.root() / "rate.json") << R"({"DisplayRefreshHz": 90})";
    // Taken by value so the placeholder argument can be rewritten.
    for (Case c : cases) {
        if (!c.args.empty() && c.args.back() == "rate.json") c.args.back() = (dirs.root() / "rate.json").string();
        // out.txt is truncated on each run, so every case reads only its own output.
        RunningSystem run(c.args, dirs.root() / "out.txt");
        EXPECT_EQ(run.Wait(), c.exitCode);
        EXPECT_NE(run.Output().find(c.output), std::string::npos) << run.Output();
    }
}

// The library starts the background process itself when the pipe is missing.
TEST(AutoStart, VRInitStartsQarnixSystemFromTheSdkTree) {
    // No RunningSystem here. VR_Init must find QarnixSystem through QARNIX_SDK and start it
    // itself.
    test::TestDirs dirs;
    setenv("QARNIX_SDK", QARNIX_SDK_DIR, 1);
    ASSERT_EQ(VR_Init(), VRInitError_None);
    EXPECT_NE(VR_ClientID(), 0xFF);
    VR_Shutdown();

    // It serves the pipe; its credentials name the process to stop.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, dirs.pipe().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ucred cred{};
    socklen_t length = sizeof cred;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length), 0);
    close(fd);
    ASSERT_GT(cred.pid, 0);
    kill(cred.pid, SIGTERM);
    EXPECT_EQ(test::WaitForExit(cred.pid), 0);
    EXPECT_FALSE(std::filesystem::exists(dirs.pipe()));
    // It ran in the SDK tree's bin directory, in a session of its own.
    std::string log = ReadText(dirs.run() / "QarnixSystem.log");
    // The log must record the client that VR_Init connected.
    EXPECT_NE(log.find("Client "), std::string::npos) << log;
}

}  // namespace
}  // namespace qarnix
