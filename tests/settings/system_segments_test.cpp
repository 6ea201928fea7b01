// QarnixSystem's segments seen from a client: the published settings text, the
// configured bounds, the refresh on an update-bounds message, and the files
// gone once it stops.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "qarnix/settings.h"
#include "system_link/call_system_pipe.h"
#include "system_link/reply_check.h"
#include "system_link/shared_memory_segment.h"
#include "tests/settings/log_capture.h"
#include "tests/settings/system_process.h"
#include "tests/settings/temp_env.h"
#include "tracking/tracking_service.h"
#include "settings/vr_settings_impl.h"

namespace qarnix {
namespace {

// One bounds vertex as it sits in the bounds segment: two packed floats, 8 bytes per point, with
// the points starting at byte 4.
struct Point {
    float x, z;
};

// Reads a 32-bit vertex count at offset 0 and the points after it. The vector is capped at what
// RemainingSize(4) allows, so a spoiled count yields at most the points the segment holds. *count
// still reports the raw value, so callers can tell the two apart.
std::vector<Point> ReadBounds(uint32_t* count) {
    SharedMemorySegment segment;
    segment.Open(kBoundsSegmentName);
    *count = 0;
    // If the count cannot be read in full, *count stays 0 and no points are returned.
    if (segment.Read(0, count, sizeof *count) != sizeof *count) return {};
    std::vector<Point> points(std::min<uint32_t>(*count, segment.RemainingSize(4) / sizeof(Point)));
    segment.Read(4, points.data(), uint32_t(points.size() * sizeof(Point)));
    return points;
}

// Every test gets its own TempEnv, so the QarnixSystem it starts creates its pipe and segment
// files under that test's runtime directory.
class SystemSegmentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any SystemProcess is made, because posix_spawn hands the child this process's
        // environ.
        setenv("QARNIX_SDK", QARNIX_SDK_DIR, 1);
        // The exact text the first test expects to find published, byte for byte, in the settings
        // segment.
        test::TempEnv::Write(env_.SystemDir() / "settings.json", R"({"Rendering": {"IPD": 61}})");
        // Five vertices; the third one, (1200, 0), is the one the first test checks after reading
        // the segment.
        test::TempEnv::Write(config_, R"({"Bounds": [[-1000, -500], [1000, -500], [1200, 0], [1000, 500], [-1000, 500]]})");
    }
    test::TempEnv env_;
    test::LogCapture log_;
    // This initializer uses env_.Root(), so env_ must stay declared above config_; members are
    // built in declaration order.
    std::filesystem::path config_ = env_.Root() / "system.json";
};

// The SystemProcess constructor returns only once the pipe accepts a connection, so the segments
// are expected to exist by the next line.
TEST_F(SystemSegmentsTest, PublishesSettingsAndBoundsAndRefreshesBounds) {
    test::SystemProcess system({"-c", config_.string()});

    SharedMemorySegment settings;
    settings.Open(kSettingsSegmentName);
    ASSERT_TRUE(settings.IsOpen());
    const uint8_t* text = settings.Lock(0, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SegmentText(text, settings.Size()), R"({"Rendering": {"IPD": 61}})");
    settings.Unlock();
    // Room for a client to write back a larger user layer.
    EXPECT_GE(settings.Size(), 64u * 1024u);

    uint32_t count = 0;
    std::vector<Point> points = ReadBounds(&count);
    // Both checks are needed: the count is the header as written, and points.size() shows the
    // segment was large enough to hold all five.
    ASSERT_EQ(count, 5u);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[2].x, 1200.0f);
    EXPECT_EQ(points[2].z, 0.0f);

    // Spoil the count; the update message makes the process write the polygon again.
    {
        SharedMemorySegment bounds;
        bounds.Open(kBoundsSegmentName);
        uint8_t* at = bounds.Lock(0, 4);
        ASSERT_NE(at, nullptr);
        // Far more points than the segment could hold, so a refresh that left this value in place
        // would show up in the count check below.
        const uint32_t absurd = 0xFFFFFFFF;
        std::memcpy(at, &absurd, 4);
        bounds.Unlock();
    }
    SystemMessage request = MakeRequest(MsgUpdateBounds, kNoClientId);
    SystemMessage reply;
    ASSERT_TRUE(CallSystemPipe(request, reply));
    EXPECT_EQ(CheckReply(reply, MsgUpdateBounds), ReplyCheck::Accepted);
    // Only the count is checked here: getting 5 back shows the process rewrote the header in
    // answer to the message.
    points = ReadBounds(&count);
    EXPECT_EQ(count, 5u);

    // Stop reaps the process before the checks, so its segment files must already be gone from the
    // runtime directory.
    system.Stop();
    EXPECT_FALSE(std::filesystem::exists(env_.Runtime() / kSettingsSegmentName));
    EXPECT_FALSE(std::filesystem::exists(env_.Runtime() / kBoundsSegmentName));
}

// The 8 bytes copied below are "{broken" plus its terminating zero, written over the start of the
// segment before the change is announced.
TEST_F(SystemSegmentsTest, CommittedTextThatDoesNotParseIsRefused) {
    test::SystemProcess system;
    {
        SharedMemorySegment settings;
        settings.Open(kSettingsSegmentName);
        uint8_t* at = settings.Lock(0, 8);
        ASSERT_NE(at, nullptr);
        std::memcpy(at, "{broken", 8);
        settings.Unlock();
    }
    SystemMessage request = MakeRequest(MsgSettingsChanged, kNoClientId);
    SystemMessage reply;
    ASSERT_TRUE(CallSystemPipe(request, reply));
    ASSERT_EQ(CheckReply(reply, MsgSettingsChanged), ReplyCheck::Accepted);
    // The refusal comes back as an accepted reply whose payload holds the settings error code as a
    // uint32_t.
    EXPECT_EQ(ReadPayload<uint32_t>(reply), uint32_t(VRSettingsError_JsonParse));
    // The settings file keeps what it had.
    EXPECT_EQ(test::TempEnv::Read(env_.SystemDir() / "settings.json"), R"({"Rendering": {"IPD": 61}})");
}

// The polygon the process publishes, as the tracking service hands it out.
TEST_F(SystemSegmentsTest, TrackingServiceReadsTheConfiguredPolygon) {
    struct Case {
        const char* name;
        const char* bounds;       // configured polygon
        uint32_t spoiledCount;    // written over the count afterwards, 0 for none
        // Expected result of GetBounds; the cases expect three points and a count larger than the
        // segment both to be refused as NoBounds.
        EVRTrackingError result;
        uint32_t count;
    };
    const Case cases[] = {
        {"four points", "[[-1, -2], [1, -2], [1, 2], [-1, 2]]", 0, VRTrackingError_None, 4},
        {"three points", "[[-1, -2], [1, -2], [1, 2]]", 0, VRTrackingError_NoBounds, 0},
        {"absurd count", "[[-1, -2], [1, -2], [1, 2], [-1, 2]]", 1000000, VRTrackingError_NoBounds, 0},
        // 0x20000001 points of 8 bytes would wrap to 8 bytes in 32 bits.
        {"count whose size wraps", "[[-1, -2], [1, -2], [1, 2], [-1, 2]]", 0x20000001, VRTrackingError_NoBounds, 0},
    };
    // One settings object serves every case; each iteration starts its own process, and that
    // process is stopped when system leaves scope at the end of the iteration.
    VRSettingsImpl settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempEnv::Write(config_, std::string(R"({"Bounds": )") + c.bounds + "}");
        test::SystemProcess system({"-c", config_.string()});
        // The count is spoiled only after the process has published the polygon, so the tracking
        // service reads the bad header.
        if (c.spoiledCount != 0) {
            SharedMemorySegment bounds;
            bounds.Open(kBoundsSegmentName);
            uint8_t* at = bounds.Lock(0, 4);
            ASSERT_NE(at, nullptr);
            std::memcpy(at, &c.spoiledCount, 4);
            bounds.Unlock();
        }
        VRTrackingImpl tracking(&settings, nullptr);
        float* points = nullptr;
        // 77 matches no expected count, so the check below proves GetBounds writes count even when
        // it fails.
        uint32_t count = 77;
        EXPECT_EQ(tracking.GetBounds(&points, &count), c.result);
        EXPECT_EQ(count, c.count);
        // points is a flat x,z array; for the four-point case indices 6 and 7 are the fourth
        // vertex, (-1, 2).
        if (c.result == VRTrackingError_None) {
            ASSERT_NE(points, nullptr);
            EXPECT_EQ(points[6], -1.0f);
            EXPECT_EQ(points[7], 2.0f);
        }
        // The array comes from GetBounds; in failing cases it stays nullptr, and delete[] on a
        // null pointer does nothing.
        delete[] points;
    }
}

}  // namespace
}  // namespace qarnix
