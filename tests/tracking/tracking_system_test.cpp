// The source base: the pose record file and the processing-time average.
#include <gtest/gtest.h>

#include <string>

#include "tests/tracking/test_env.h"
#include "tracking/tracking_system.h"

namespace qarnix {
namespace {

// The smallest possible source: the base's services are the subject here.
class BareSource : public VRTrackingSystem {
public:
    // Each override is the least the base class needs: the source reports itself ready and
    // connected but never yields a pose, so only the base's own recording and timing code runs.
    bool Init(IVRSettings*) override { return true; }
    bool IsConnected() override { return true; }
    void UpdateSettings(IVRSettings*) override {}
    bool GetPose(uint32_t, Pose&) override { return false; }
};

// Every value printed in the pose block differs from the others, so a field written in the wrong
// place shows up. The orientation is a unit quaternion (4 × 0.5² = 1).
Pose SamplePose()
{
    Pose p;
    p.orientation[0] = 0.5f;
    p.orientation[1] = -0.5f;
    p.orientation[2] = 0.5f;
    p.orientation[3] = 0.5f;
    p.position[0] = 12.5f;
    p.position[1] = -3.25f;
    p.position[2] = 1000.0f;
    p.velocity[0] = 1.0f;
    p.acceleration[2] = -2.5f;
    p.angularVelocity[1] = 0.0015f;
    p.angularAcceleration[0] = -0.25f;
    p.timestamp = 123456789012ull;
    return p;
}

// The expected output uses six decimals for orientation, four for the vectors and two for the
// time, each with a sign. Id 7 appears as 704 in the heading, just as ids 1 and 2 appear as 104
// and 204 in the next test.
const char* const kBlockRigid7 =
    "Log Pose for rigid 704:\n"
    "Time to process:      1.25 ms\n"
    "Timestamp:            123456789012\n"
    "Orientation:          [+0.500000, -0.500000, +0.500000, +0.500000]\n"
    "Position:             [+12.5000, -3.2500, +1000.0000]\n"
    "Velocity:             [+1.0000, +0.0000, +0.0000]\n"
    "Acceleration:         [+0.0000, +0.0000, -2.5000]\n"
    "Angular Velocity:     [+0.0000, +0.0015, +0.0000]\n"
    "Angular Acceleration: [-0.2500, +0.0000, +0.0000]\n";

TEST(TrackingSystemRecord, BlockForRigid7IsByteExactAndRunsAppend)
{
    test::TempEnv env;
    test::LogCapture log;
    auto file = env.Dir() / "record_yei.txt";
    // Two separate sources record to the same path, so the file can only hold the block twice if
    // opening an existing file appends rather than truncating it.
    for (int run = 0; run < 2; ++run) {
        BareSource source;
        source.StartRecording(file.c_str());
        EXPECT_TRUE(log.Contains(test::kInfo, "Logger", "Now recording pose info to file: " + file.string() + "."));
        source.LogPose(7, SamplePose(), 1.25f);
    }
    EXPECT_EQ(test::ReadFile(file), std::string(kBlockRigid7) + kBlockRigid7);
}

TEST(TrackingSystemRecord, EmptyNameClosesAndUnopenableFileIsLogged)
{
    test::TempEnv env;
    test::LogCapture log;
    auto file = env.Dir() / "record.txt";
    BareSource source;
    source.StartRecording(file.c_str());
    source.LogPose(1, SamplePose(), 0.0f);
    // An empty name ends the recording, so the pose for id 2 must not reach the file.
    source.StartRecording("");
    EXPECT_FALSE(source.IsRecording());
    source.LogPose(2, SamplePose(), 0.0f);
    std::string text = test::ReadFile(file);
    // rfind with position 0 only matches at the start, so this checks that the file begins with
    // the first block.
    EXPECT_EQ(text.rfind("Log Pose for rigid 104:\n", 0), 0u);
    EXPECT_EQ(text.find("rigid 204"), std::string::npos);

    // The parent directory does not exist, so the open fails. The source stays not recording, and
    // the expected error text ends in "HRESULT: 2".
    auto missing = env.Dir() / "no_such_dir" / "record.txt";
    source.StartRecording(missing.c_str());
    EXPECT_FALSE(source.IsRecording());
    EXPECT_TRUE(log.Contains(test::kError, "Logger", "Failed to open file: " + missing.string() + ". (HRESULT: 2)"));
    source.LogPose(3, SamplePose(), 0.0f);  // nothing to write to, nothing happens
}

TEST(TrackingSystemAverage, OverAllSixtyFourSlots)
{
    BareSource source;
    // The average divides by all 64 slots, not by the three samples given: 3 × 4.0 = 12.0, and
    // 12.0 / 64 = 0.1875.
    for (int i = 0; i < 3; ++i) source.AddProcessingTime(4.0f);
    EXPECT_FLOAT_EQ(source.GetAverageProcessingTime(), 0.1875f);

    BareSource ring;
    ring.AddProcessingTime(64.0f);  // leaves the sum with the 65th sample
    // After these, the 64.0 has been overwritten and the ring holds sixty-four 1.0s: 64 / 64 =
    // 1.0.
    for (int i = 0; i < 64; ++i) ring.AddProcessingTime(1.0f);
    EXPECT_FLOAT_EQ(ring.GetAverageProcessingTime(), 1.0f);
}

TEST(TrackingSystemDefaults, BaseOperations)
{
    // These are the base class defaults: adding, removing and setting rigid bodies succeed, no
    // pose is valid, and the reference orientation starts with w = 1 and is stored in the order it
    // is set.
    BareSource source;
    EXPECT_TRUE(source.AddRigidBody(0, {}));
    EXPECT_TRUE(source.RemoveRigidBody(0));
    EXPECT_FALSE(source.IsPoseValid(0));
    EXPECT_TRUE(source.SetRigidSettings(0, "{}"));
    float q[4];
    source.ReferenceOrientation(q);
    EXPECT_EQ(q[3], 1.0f);
    source.SetReferenceOrientation(0.1f, 0.2f, 0.3f, 0.4f);
    source.ReferenceOrientation(q);
    EXPECT_EQ(q[0], 0.1f);
    EXPECT_EQ(q[3], 0.4f);
}

}  // namespace
}  // namespace qarnix
