// The tracking service and the background process: the headset tracking state
// over the pipe to a real QarnixSystem, and the play-area bounds segment.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/pipe_listener.h"
#include "sdk/sdk_state.h"
#include "system_link/call_system_pipe.h"
#include "system_link/segment_files.h"
#include "tests/tracking/scripted_source.h"
#include "tests/tracking/test_env.h"
#include "tracking/tracking_service.h"

extern char** environ;

namespace qarnix {
namespace {

// QarnixSystem from the SDK tree, serving the test's own IPC directory.
class BackgroundProcess {
public:
    BackgroundProcess()
    {
        std::string path = std::string(QARNIX_SDK_DIR) + "/bin/QarnixSystem";
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
    }
    ~BackgroundProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    // Waits until the pipe answers; bounded, so a broken start fails the test instead of hanging it.
    bool WaitUntilServing() const
    {
        constexpr int kAttempts = 500;
        for (int i = 0; i < kAttempts && pid_ > 0; ++i) {
            SystemMessage request = MakeRequest(MsgVrStatus, kNoClientId);
            SystemMessage reply;
            if (CallSystemPipe(request, reply) && reply.messageId == MsgVrStatus) return true;
            usleep(20000);
        }
        return false;
    }
    // Joins as a client, as VR_Init does, so tracking-state messages carry our id.
    bool Connect() const
    {
        SystemMessage request = MakeRequest(MsgConnect, kNoClientId);
        WritePayload<uint32_t>(request, uint32_t(getpid()), kConnectProcessIdOffset);
        SystemMessage reply;
        if (!CallSystemPipe(request, reply) || reply.messageId != MsgConnect) return false;
        sdk::SetClientId(ReadPayload<uint8_t>(reply));
        return true;
    }

private:
    pid_t pid_ = -1;
};

// Bounded wait for something another process or thread does (never an assertion on speed).
template <typename Condition>
bool WaitFor(Condition condition)
{
    constexpr int kPolls = 1000;
    for (int i = 0; i < kPolls; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Waits until QarnixSystem's log holds `text` at least `times` times.
bool LogSoon(const std::filesystem::path& runDir, const std::string& text, int times)
{
    return WaitFor([&] {
        const std::string log = test::ReadFile(runDir / "QarnixSystem.log");
        int found = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
        return found >= times;
    });
}

class TrackingLinkTest : public ::testing::Test {
protected:
    void TearDown() override { sdk::SetClientId(kNoClientId); }

    test::TempEnv env_;
    test::LogCapture log_;
    test::ScriptedSources sources_;
    std::unique_ptr<VRSettingsImpl> settings_ = test::DefaultSettings();
};

TEST_F(TrackingLinkTest, TrackingStateFailsWithoutBackgroundProcess)
{
    VRTrackingImpl tracking(settings_.get(), nullptr);
    EXPECT_EQ(tracking.SetHmdTrackingState(true), VRTrackingError_PipeFailed);
}

TEST_F(TrackingLinkTest, TrackingStateReachesQarnixSystem)
{
    BackgroundProcess system;
    ASSERT_TRUE(system.WaitUntilServing());
    ASSERT_TRUE(system.Connect());
    const std::string client = std::to_string(sdk::ClientId());

    VRTrackingImpl tracking(settings_.get(), nullptr);
    EXPECT_EQ(tracking.SetHmdTrackingState(true), VRTrackingError_None);
    std::string systemLog = test::ReadFile(env_.RunDir() / "QarnixSystem.log");
    EXPECT_NE(systemLog.find("Client " + client + ": headset tracking valid."), std::string::npos) << systemLog;

    // A pose query of the headset that finds it lost: the reporter tells the background process.
    ASSERT_EQ(tracking.AddTrackingSystem(TrackingSystem_PhaseSpace, false), VRTrackingError_None);
    uint32_t id = 0;
    ASSERT_EQ(tracking.AddRigidBody(TrackingSystem_PhaseSpace, nullptr, 0, &id), VRTrackingError_None);
    ASSERT_EQ(tracking.SetHmdRigidId(id), VRTrackingError_None);
    sources_[TrackingSystem_PhaseSpace].poseValid = false;
    Pose pose;
    EXPECT_EQ(tracking.GetHmdPose(&pose, 0, false), VRTrackingError_RigidBodyNotFound);
    EXPECT_TRUE(LogSoon(env_.RunDir(), "Client " + client + ": headset tracking lost.", 1));
}

// QarnixSystem learns every change of the headset's state from the pose queries, and a
// QarnixSystem started afresh learns the current state from the once-a-second repeat.
TEST_F(TrackingLinkTest, StateChangesAndARestartedQarnixSystem)
{
    auto system = std::make_unique<BackgroundProcess>();
    ASSERT_TRUE(system->WaitUntilServing());
    ASSERT_TRUE(system->Connect());
    const std::string client = "Client " + std::to_string(sdk::ClientId());

    VRTrackingImpl tracking(settings_.get(), nullptr);
    ASSERT_EQ(tracking.AddTrackingSystem(TrackingSystem_PhaseSpace, false), VRTrackingError_None);
    uint32_t id = 0;
    ASSERT_EQ(tracking.AddRigidBody(TrackingSystem_PhaseSpace, nullptr, 0, &id), VRTrackingError_None);
    ASSERT_EQ(tracking.SetHmdRigidId(id), VRTrackingError_None);
    const struct {
        bool valid;
        const char* line;
        int times;  // how often the line is in the log by then
    } steps[] = {
        {true, ": headset tracking valid.", 1},
        {false, ": headset tracking lost.", 1},
        {true, ": headset tracking valid.", 2},
    };
    Pose pose;
    for (const auto& step : steps) {
        sources_[TrackingSystem_PhaseSpace].poseValid = step.valid;
        for (int query = 0; query < 10; ++query) tracking.GetHmdPose(&pose, 0, false);
        ASSERT_TRUE(LogSoon(env_.RunDir(), client + step.line, step.times)) << step.line;
    }

    const std::string before = test::ReadFile(env_.RunDir() / "QarnixSystem.log");
    system.reset();
    system = std::make_unique<BackgroundProcess>();
    ASSERT_TRUE(system->WaitUntilServing());
    // No connect this time: the repeat alone brings the client and its state back.
    auto sinceRestart = [&] {
        const std::string log = test::ReadFile(env_.RunDir() / "QarnixSystem.log");
        return log.compare(0, before.size(), before) == 0 ? log.substr(before.size()) : log;
    };
    EXPECT_TRUE(WaitFor([&] {
        const std::string log = sinceRestart();
        return log.find(" is known again from its tracking state.") != std::string::npos &&
               log.find(client + ": headset tracking valid.") != std::string::npos;
    })) << sinceRestart();
}

// A background process that accepts connections and never answers them.
class StalledServer {
public:
    explicit StalledServer(const std::filesystem::path& pipe)
    {
        std::string error;
        listener_ = platform::PipeListener::Create(pipe.string(), &error);
        if (!listener_) return;
        thread_ = std::thread([this] {
            while (auto connection = listener_->Accept()) {
                std::lock_guard lock(mutex_);
                held_.push_back(std::move(connection));
            }
        });
    }
    ~StalledServer()
    {
        if (!listener_) return;
        listener_->Stop();
        thread_.join();
        held_.clear();
        listener_.reset();  // the socket file goes too
    }
    bool Listening() const { return listener_ != nullptr; }
    size_t Held()
    {
        std::lock_guard lock(mutex_);
        return held_.size();
    }

private:
    std::unique_ptr<platform::PipeListener> listener_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<platform::PipeConnection>> held_;
};

// A background process that accepts and never answers holds up no pose query: the queries
// complete while it holds the reporter's transaction, and it sees one transaction per change
// of the state, not one per query.
TEST_F(TrackingLinkTest, StalledSystemHoldsNoQuery)
{
    constexpr int kQueries = 400;
    constexpr int kQueriesPerState = 100;
    VRTrackingImpl tracking(settings_.get(), nullptr);
    // Declared after the service, so it goes first and the reporter is not left waiting on it.
    StalledServer server(env_.RunDir() / "QarnixPipe");
    ASSERT_TRUE(server.Listening());
    ASSERT_EQ(tracking.AddTrackingSystem(TrackingSystem_PhaseSpace, false), VRTrackingError_None);
    uint32_t id = 0;
    ASSERT_EQ(tracking.AddRigidBody(TrackingSystem_PhaseSpace, nullptr, 0, &id), VRTrackingError_None);
    ASSERT_EQ(tracking.SetHmdRigidId(id), VRTrackingError_None);

    // A first query; the reporter's transaction for it is then held by the server.
    Pose pose;
    ASSERT_EQ(tracking.GetHmdPose(&pose, 0, false), VRTrackingError_None);
    ASSERT_TRUE(WaitFor([&] { return server.Held() >= 1; }));
    int completed = 0;
    for (int query = 0; query < kQueries; ++query) {
        const bool valid = (query / kQueriesPerState) % 2 == 0;
        sources_[TrackingSystem_PhaseSpace].poseValid = valid;
        completed += tracking.GetHmdPose(&pose, 0, false) ==
                     (valid ? VRTrackingError_None : VRTrackingError_RigidBodyNotFound);
    }
    EXPECT_EQ(completed, kQueries);
    EXPECT_LT(server.Held(), size_t(kQueries / kQueriesPerState) + 2) << "one transaction per change at most";
}

// Writes a bounds segment: a point count, then as many x/z pairs as given.
void WriteBoundsSegment(uint32_t declaredCount, const std::vector<float>& coordinates, uint32_t size)
{
    ASSERT_TRUE(CreateSegmentFiles(kBoundsSegmentName, size));
    std::vector<char> bytes(size, 0);
    if (size >= sizeof declaredCount) std::memcpy(bytes.data(), &declaredCount, sizeof declaredCount);
    size_t coordinateBytes = std::min<size_t>(coordinates.size() * sizeof(float), size > 4 ? size - 4 : 0);
    if (coordinateBytes > 0) std::memcpy(bytes.data() + 4, coordinates.data(), coordinateBytes);
    std::ofstream(SegmentPath(kBoundsSegmentName), std::ios::binary | std::ios::trunc).write(bytes.data(), size);
}

struct BoundsCase {
    const char* name;
    uint32_t declaredCount;
    uint32_t pairsPresent;
    uint32_t segmentSize;
    EVRTrackingError result;
};

TEST_F(TrackingLinkTest, BoundsFromTheSegment)
{
    const BoundsCase cases[] = {
        {"four points", 4, 4, 4 + 4 * 8, VRTrackingError_None},
        {"six points in a larger segment", 6, 6, 4096, VRTrackingError_None},
        {"three points", 3, 3, 4 + 3 * 8, VRTrackingError_NoBounds},
        {"count only", 4, 0, 4, VRTrackingError_NoBounds},
        {"count beyond the segment", 1000000, 4, 4 + 4 * 8, VRTrackingError_NoBounds},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> coordinates;
        for (uint32_t i = 0; i < c.pairsPresent * 2; ++i) coordinates.push_back(100.0f * float(i) - 1500.0f);
        WriteBoundsSegment(c.declaredCount, coordinates, c.segmentSize);
        VRTrackingImpl tracking(settings_.get(), nullptr);
        float* points = nullptr;
        uint32_t count = 77;
        EXPECT_EQ(tracking.GetBounds(&points, &count), c.result);
        if (c.result != VRTrackingError_None) {
            EXPECT_EQ(count, 0u);
            continue;
        }
        ASSERT_EQ(count, c.declaredCount);
        for (uint32_t i = 0; i < count * 2; ++i) EXPECT_EQ(points[i], coordinates[i]) << i;
        delete[] points;
    }
}

TEST_F(TrackingLinkTest, NoBoundsWithoutSegment)
{
    VRTrackingImpl tracking(settings_.get(), nullptr);
    float* points = nullptr;
    uint32_t count = 5;
    EXPECT_EQ(tracking.GetBounds(&points, &count), VRTrackingError_NoBounds);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(points, nullptr);
}

}  // namespace
}  // namespace qarnix
