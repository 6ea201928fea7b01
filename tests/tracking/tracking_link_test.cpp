// The tracking service and the background process: the headset tracking state
// over the pipe to a real QarnixSystem, and the play-area bounds segment.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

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

    // Every pose query of the headset tells the background process, here the loss.
    ASSERT_EQ(tracking.AddTrackingSystem(TrackingSystem_PhaseSpace, false), VRTrackingError_None);
    uint32_t id = 0;
    ASSERT_EQ(tracking.AddRigidBody(TrackingSystem_PhaseSpace, nullptr, 0, &id), VRTrackingError_None);
    ASSERT_EQ(tracking.SetHmdRigidId(id), VRTrackingError_None);
    sources_[TrackingSystem_PhaseSpace].poseValid = false;
    Pose pose;
    EXPECT_EQ(tracking.GetHmdPose(&pose, 0, false), VRTrackingError_RigidBodyNotFound);
    systemLog = test::ReadFile(env_.RunDir() / "QarnixSystem.log");
    EXPECT_NE(systemLog.find("Client " + client + ": headset tracking lost."), std::string::npos) << systemLog;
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
