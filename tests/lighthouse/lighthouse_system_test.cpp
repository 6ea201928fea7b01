// LighthouseSystem and its client against the built-in simulated runtime on a test clock:
// bindings and their warnings, device filtering, offsets, prediction, buttons, failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "input/user_input_impl.h"
#include "platform/simulated_lighthouse_runtime.h"
#include "qarnix/types.h"
#include "sdk/sdk_state.h"
#include "settings/vr_settings_impl.h"
#include "tests/tracking/test_env.h"
#include "tracking/lighthouse/lighthouse_system.h"

namespace qarnix {
namespace {

using platform::SimulatedLighthouseRuntime;
using platform::SimulatedLighthouseScript;
using test::kWarning;

// Per-rigid warnings appear under the client's name; warnings about marker count and offsets
// appear under the system's name.
constexpr const char* kClient = "Lighthouse Tracking";
constexpr const char* kSystem = "Lighthouse System";

// Device 1 stands +90° about X, which the source turns upright: its pose needs no
// orientation arithmetic to check.
constexpr const char* kScript = R"(
device 0 1 LHR-HMD0000
still 0 1 1 1
press 0 2 0 10
device 1 3 LHR-TRACKER1
still 1 -0.1 0.2 -0.3 0.70710678 0 0 0.70710678
device 2 2 LHR-CONTROL2
circle 2 0 1 0 0.5 4 90
press 2 2 0 10
press 2 32 0 10
device 3 3 LHR-INVALID3
invalid 3 0 -
device 4 3 LHR-LATE4
connected 4 5 -
device 5 3 LHR-0123456789ABCDEF
device 6 3 LHR-GONE6
connected 6 0 5
)";

// A parse error fails the test with the parser's message; the script is still returned.
SimulatedLighthouseScript Script(const char* text)
{
    SimulatedLighthouseScript script;
    std::string error;
    EXPECT_TRUE(platform::ParseLighthouseScript(text, script, error)) << error;
    return script;
}

// Returns a single marker whose name holds the serial. string::copy writes at most sizeof name − 1
// characters and adds no terminator, so a longer serial is cut. The last byte keeps the value that
// vector(1) initialized it to.
std::vector<RigidBodyMarker> Serial(const std::string& serial)
{
    std::vector<RigidBodyMarker> markers(1);
    serial.copy(markers[0].name, sizeof markers[0].name - 1);
    return markers;
}

// Members are built in declaration order: now_ before runtime_, whose clock reads it, and runtime_
// and settings_ before source_, which uses both. Destruction runs backwards, so source_ is
// destroyed, shutting the runtime down, before runtime_ itself goes.
class LighthouseSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with the scripted clock at 1 s. Some tests later move it to 1.5, 5 or
        // 6 s to reach later parts of the script.
        now_ = 1.0;
        ASSERT_TRUE(source_.Init(&settings_));
    }

    bool Bind(uint32_t rigidId, const std::string& serial) { return source_.AddRigidBody(rigidId, Serial(serial)); }

    bool Warned(const char* category, const std::string& message) const
    {
        return log_.Contains(kWarning, category, message);
    }

    test::LogCapture log_;
    // Atomic because the runtime reads it through its clock callback, which can run on a thread
    // other than the test's, as in PosesReadWhileRigidsAreAdded.
    std::atomic<double> now_{0.0};
    SimulatedLighthouseRuntime runtime_{Script(kScript), [this] { return now_.load(); }};
    VRSettingsImpl settings_;
    LighthouseSystem source_{runtime_};
};

// A second Init shuts the first session down before starting again, giving 2 inits and 1 shutdown.
// Another source on the same runtime, with no settings, starts its own session and shuts it down
// when destroyed, bringing shutdowns to 2.
TEST_F(LighthouseSystemTest, StartsTheRuntimeAsABackgroundApplicationAndShutsItDown)
{
    EXPECT_TRUE(source_.IsConnected());
    EXPECT_EQ(runtime_.Observed().applicationType, platform::kLighthouseApplicationBackground);
    ASSERT_TRUE(source_.Init(&settings_));  // a second Init starts anew
    EXPECT_EQ(runtime_.Observed().inits, 2);
    EXPECT_EQ(runtime_.Observed().shutdowns, 1);
    {
        LighthouseSystem other(runtime_);
        ASSERT_TRUE(other.Init(nullptr));
    }
    EXPECT_EQ(runtime_.Observed().shutdowns, 2);
}

// An init failure leaves nothing to shut down. An interface failure comes after a successful init,
// so it costs one shutdown. Either way the source refuses poses without asking the runtime for
// any, yet it still accepts a binding.
TEST(LighthouseSystemFailures, RuntimeFailuresLeaveTheSourceUnconnected)
{
    const struct {
        const char* script;
        int shutdowns;  // the runtime is shut down only when its init succeeded
    } cases[] = {{"fail init 108\ndevice 1 3 LHR-1", 0}, {"fail interface\ndevice 1 3 LHR-1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        SimulatedLighthouseRuntime runtime(Script(c.script), [] { return 1.0; });
        {
            LighthouseSystem source(runtime);
            EXPECT_FALSE(source.Init(nullptr));
            EXPECT_FALSE(source.IsConnected());
            EXPECT_TRUE(source.AddRigidBody(0, Serial("LHR-1")));
            Pose pose;
            EXPECT_FALSE(source.GetPose(0, pose));
            EXPECT_FALSE(source.IsPoseValid(0));
        }
        EXPECT_EQ(runtime.Observed().shutdowns, c.shutdowns);
        EXPECT_EQ(runtime.Observed().poseRequests, 0);
    }
}

TEST(LighthouseSystemWithoutInit, NothingIsConnectedOrBound)
{
    SimulatedLighthouseRuntime runtime(Script(kScript), [] { return 1.0; });
    LighthouseSystem source(runtime);
    Pose pose;
    EXPECT_FALSE(source.IsConnected());
    // Without any Init even binding is refused, unlike after a failed Init.
    EXPECT_FALSE(source.AddRigidBody(0, Serial("LHR-TRACKER1")));
    EXPECT_FALSE(source.GetPose(0, pose));
    EXPECT_FALSE(source.IsPoseValid(0));
    EXPECT_EQ(runtime.Observed().inits, 0);
}

// Covers each refusal in turn: a marker count other than one, an empty serial, a rigid id already
// bound, and a serial already bound to another id, whose warning names that id. Then it covers
// removing, reading and checking an unbound rigid.
TEST_F(LighthouseSystemTest, BindingsAndTheirWarnings)
{
    const std::string notSingle =
        "Insufficient/Incorrect information given when attempting to add rigid body. Expected a single serial number.";
    EXPECT_FALSE(source_.AddRigidBody(0, {}));
    EXPECT_TRUE(Warned(kSystem, notSingle));
    // Cleared so the next check proves that the two-marker call warned on its own.
    log_.Clear();
    EXPECT_FALSE(source_.AddRigidBody(0, std::vector<RigidBodyMarker>(2)));
    EXPECT_TRUE(Warned(kSystem, notSingle));

    EXPECT_FALSE(Bind(0, ""));
    EXPECT_TRUE(Warned(kClient, "Attempting to add rigid body without a serial number is not allowed."));
    ASSERT_TRUE(Bind(7, "LHR-TRACKER1"));
    EXPECT_FALSE(Bind(7, "LHR-CONTROL2"));
    EXPECT_TRUE(Warned(kClient, "Attempting to add a rigid that already exists."));
    EXPECT_FALSE(Bind(8, "LHR-TRACKER1"));
    // The message contains eight tab characters and is matched exactly.
    EXPECT_TRUE(Warned(kClient,
                       "Attempting to add a tracker whose serial number is already \t\t\t\t\t\t\t\tassociated with a "
                       "rigid body 7"));

    EXPECT_FALSE(source_.RemoveRigidBody(9));
    EXPECT_TRUE(Warned(kClient, "Attempting to remove rigid that is not tracked."));
    EXPECT_TRUE(source_.RemoveRigidBody(7));
    // Removing rigid 7 frees its serial, so rigid 8 may now take it.
    EXPECT_TRUE(Bind(8, "LHR-TRACKER1")) << "the serial is free again";

    Pose pose;
    EXPECT_FALSE(source_.GetPose(7, pose));
    EXPECT_TRUE(Warned(kClient, "Attempting to get pose for rigid with id 7, which is not tracked"));
    EXPECT_FALSE(source_.IsPoseValid(7));
    EXPECT_TRUE(Warned(kClient, "Attempting to check pose validity of rigid 7, which is not tracked"));
}

// Each binding is accepted, but no serial matches a device that gives a pose at 1 s. The
// headset-class device gives none, and a serial over fifteen characters matches neither whole nor
// cut to fifteen. LHR-LATE4 is not yet connected, and LHR-NOWHERE is not in the script.
TEST_F(LighthouseSystemTest, DevicesThatNeverReportAPose)
{
    const std::string noPose = "Attempting to fetch pose for rigid, but tracking system has yet to report pose.";
    const struct {
        const char* name;
        const char* serial;
    } cases[] = {
        {"HeadsetClass", "LHR-HMD0000"},
        {"SerialLongerThanFifteen", "LHR-0123456789ABCDEF"},
        {"SerialCutToFifteen", "LHR-0123456789A"},  // what the runtime's answer is cut to: still no match
        {"NotConnectedYet", "LHR-LATE4"},
        {"UnknownDevice", "LHR-NOWHERE"},
    };
    // Rigid ids count up with the cases, so LHR-LATE4 becomes rigid 3, which is read after the
    // loop.
    uint32_t rigid = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        ASSERT_TRUE(Bind(rigid, c.serial));
        Pose pose;
        EXPECT_FALSE(source_.GetPose(rigid, pose));
        EXPECT_TRUE(Warned(kClient, noPose));
        EXPECT_FALSE(source_.IsPoseValid(rigid));
        EXPECT_TRUE(Warned(kClient, "Attempting to check validity of pose for rigid " + std::to_string(rigid) +
                                        ", which has yet to receive pose from Lighthouse"));
        ++rigid;
    }
    // Once connected, the late device reports.
    now_ = 6.0;
    Pose pose;
    EXPECT_TRUE(source_.GetPose(3, pose));
    EXPECT_TRUE(source_.IsPoseValid(3));
}

// LHR-INVALID3 is scripted with an invalid pose from the start; LHR-GONE6 reports at 1 s and is
// disconnected by 5 s.
TEST_F(LighthouseSystemTest, InvalidAndDisconnectedDevicesGiveNoPose)
{
    ASSERT_TRUE(Bind(2, "LHR-INVALID3"));
    ASSERT_TRUE(Bind(4, "LHR-GONE6"));
    Pose pose;
    EXPECT_FALSE(source_.GetPose(2, pose));
    EXPECT_TRUE(Warned(kClient, "Invalid pose found for rigid 2"));
    EXPECT_FALSE(source_.IsPoseValid(2));
    EXPECT_TRUE(source_.GetPose(4, pose));
    EXPECT_TRUE(source_.IsPoseValid(4));

    // After the device has gone, its last pose is no longer current.
    now_ = 5.0;
    EXPECT_FALSE(source_.GetPose(4, pose));
    EXPECT_TRUE(Warned(kClient, "Invalid pose found for rigid 4"));
    EXPECT_FALSE(source_.IsPoseValid(4));
}

// Worked example: LHR-TRACKER1 at (−0.1, 0.2, −0.3) m gives (100, 200, 300) mm, and its +90° turn
// about X comes out upright, w = 1. The 9 placed in velocity is overwritten, since the checks
// below find every rate zero.
TEST_F(LighthouseSystemTest, DefaultOffsetsGiveTheDevicePositionInMillimetresWithXAndZNegated)
{
    ASSERT_TRUE(Bind(0, "LHR-TRACKER1"));
    ASSERT_TRUE(Bind(1, "LHR-CONTROL2"));
    Pose pose;
    pose.velocity[0] = 9.0f;
    ASSERT_TRUE(source_.GetPose(0, pose));
    EXPECT_NEAR(pose.position[0], 100.0f, 1e-3f);
    EXPECT_NEAR(pose.position[1], 200.0f, 1e-3f);
    EXPECT_NEAR(pose.position[2], 300.0f, 1e-3f);
    EXPECT_NEAR(pose.orientation[3], 1.0f, 1e-6f);
    // DevicePoseToPose alone leaves the timestamp at 0; the source sets one.
    EXPECT_NE(pose.timestamp, 0u);

    // A moving controller: a quarter lap at 1 s puts it at (0, 1, 0.5) m; its rates stay zero.
    ASSERT_TRUE(source_.GetPose(1, pose));
    EXPECT_NEAR(pose.position[0], 0.0f, 1e-3f);
    EXPECT_NEAR(pose.position[1], 1000.0f, 1e-3f);
    EXPECT_NEAR(pose.position[2], -500.0f, 1e-3f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pose.velocity[i], 0.0f);
        EXPECT_EQ(pose.angularVelocity[i], 0.0f);
        EXPECT_EQ(pose.acceleration[i], 0.0f);
        EXPECT_EQ(pose.angularAcceleration[i], 0.0f);
    }
}

// Settings are set before binding, and the JSON names the same serial as the binding.
TEST_F(LighthouseSystemTest, RigidSettingsAgainstHandComputedValues)
{
    // Tracking-space offsets from the program's settings, mount offsets from the rigid's file.
    settings_.SetFloat("Tracking/Lighthouse/PositionOffsetX", 10.0f);
    settings_.SetFloat("Tracking/Lighthouse/RotationOffsetY", 0.70710678f);
    settings_.SetFloat("Tracking/Lighthouse/RotationOffsetW", 0.70710678f);
    ASSERT_TRUE(Bind(0, "LHR-TRACKER1"));
    ASSERT_TRUE(source_.SetRigidSettings(
        0, R"({"Tracking": {"Lighthouse": {"SerialNumber": "LHR-TRACKER1", "MountPositionOffsetX": 10}}})"));
    Pose pose;
    ASSERT_TRUE(source_.GetPose(0, pose));
    // (110, 200, 300) turned −90° about Y is (−300, 200, 110); the mount (10, 0, 0) through
    // Y180 and the orientation adds (0, 0, −10).
    EXPECT_NEAR(pose.position[0], -300.0f, 1e-3f);
    EXPECT_NEAR(pose.position[1], 200.0f, 1e-3f);
    EXPECT_NEAR(pose.position[2], 100.0f, 1e-3f);
    EXPECT_NEAR(pose.orientation[1], -0.70710678f, 1e-6f);
    EXPECT_NEAR(pose.orientation[3], 0.70710678f, 1e-6f);

    // Text that is not JSON changes nothing.
    EXPECT_FALSE(source_.SetRigidSettings(0, "{not json"));
    EXPECT_FALSE(source_.SetRigidSettings(0, nullptr));
    Pose again;
    ASSERT_TRUE(source_.GetPose(0, again));
    EXPECT_NEAR(again.position[2], 100.0f, 1e-3f);

    // Removing the rigid forgets its offsets.
    ASSERT_TRUE(source_.RemoveRigidBody(0));
    ASSERT_TRUE(Bind(0, "LHR-TRACKER1"));
    ASSERT_TRUE(source_.GetPose(0, pose));
    EXPECT_NEAR(pose.position[0], 100.0f, 1e-3f);
}

// The settings' W of 0 and the JSON's mount rotation both give zero-length quaternions. Each is
// warned about by name and treated as no rotation, so the pose matches the default (100, 200, 300)
// at identity.
TEST_F(LighthouseSystemTest, ZeroLengthRotationOffsetIsIgnoredWithAWarning)
{
    settings_.SetFloat("Tracking/Lighthouse/RotationOffsetW", 0.0f);
    ASSERT_TRUE(Bind(0, "LHR-TRACKER1"));
    ASSERT_TRUE(source_.SetRigidSettings(
        0, R"({"Tracking": {"Lighthouse": {"MountRotationX": 0, "MountRotationY": 0, "MountRotationW": 0}}})"));
    EXPECT_TRUE(Warned(kSystem,
                       "Rotation offset Tracking/Lighthouse/RotationOffset of rigid 0 has zero length; using no "
                       "rotation offset."));
    EXPECT_TRUE(Warned(kSystem,
                       "Rotation offset Tracking/Lighthouse/MountRotation of rigid 0 has zero length; using no "
                       "rotation offset."));
    Pose pose;
    ASSERT_TRUE(source_.GetPose(0, pose));
    EXPECT_NEAR(pose.position[0], 100.0f, 1e-3f);
    EXPECT_NEAR(pose.orientation[3], 1.0f, 1e-6f);
}

// 11 ms reaches the runtime as 0.011 s, and poses are requested in the runtime's raw, uncalibrated
// origin.
TEST_F(LighthouseSystemTest, PredictionTimeReachesTheRuntimeInSeconds)
{
    ASSERT_TRUE(Bind(0, "LHR-CONTROL2"));
    source_.SetPredictionTime(11);
    Pose predicted;
    ASSERT_TRUE(source_.GetPose(0, predicted));
    EXPECT_EQ(runtime_.Observed().predictionSeconds, 0.011f);
    EXPECT_EQ(runtime_.Observed().origin, platform::kLighthouseOriginRawAndUncalibrated);

    // 500 ms ahead at 1 s is where the controller is at 1.5 s.
    source_.SetPredictionTime(500);
    ASSERT_TRUE(source_.GetPose(0, predicted));
    // Prediction is set back to 0, so the read at 1.5 s is the unpredicted pose to compare with.
    source_.SetPredictionTime(0);
    now_ = 1.5;
    Pose later;
    ASSERT_TRUE(source_.GetPose(0, later));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(predicted.position[i], later.position[i], 1e-3f) << i;
}

// A local input registry is placed in the SDK's user-input slot, where the refresh finds it. Both
// the controller and the headset are registered by serial. Binding only the tracker is enough to
// pass the controller's buttons on.
TEST_F(LighthouseSystemTest, ButtonFlagsReachTheInputRegistry)
{
    VRUserInputImpl input([] {});
    sdk::ServiceSlot(ComponentType_UserInput).store(static_cast<IVRUserInput*>(&input));
    uint32_t deviceId = 0;
    ASSERT_EQ(input.AddInputDevice("LHR-CONTROL2", &deviceId), VRUserInputError_None);
    uint32_t headsetId = 0;
    ASSERT_EQ(input.AddInputDevice("LHR-HMD0000", &headsetId), VRUserInputError_None);

    ASSERT_TRUE(Bind(0, "LHR-TRACKER1"));
    Pose pose;
    ASSERT_TRUE(source_.GetPose(0, pose));  // any refresh hands every controller over
    // Cleared before input goes out of scope, so the slot never points at a destroyed object.
    sdk::ServiceSlot(ComponentType_UserInput).store(nullptr);

    // The script holds bits 2 and 32 down: slots 0 and 2.
    const bool expected[4] = {true, false, true, false};
    // Worked example: the script holds bits 2 and 32. ButtonFlags maps bit 2 to the first slot and
    // bit 32 to the third, which gives slots 0 and 2.
    for (uint32_t slot = 0; slot < 4; ++slot) {
        IVRUserInput::ButtonState state{};
        ASSERT_EQ(input.GetButtonState(deviceId, slot, &state), VRUserInputError_None);
        EXPECT_EQ(state.pressed != 0, expected[slot]) << slot;
        ASSERT_EQ(input.GetButtonState(headsetId, slot, &state), VRUserInputError_None);
        EXPECT_EQ(state.pressed, 0) << "the headset is never handed over";
    }
}

// Poses read on one thread while rigids are added on another (run under ThreadSanitizer too).
TEST_F(LighthouseSystemTest, PosesReadWhileRigidsAreAdded)
{
    // Rigid 0 is bound before the thread starts, so every one of the reader's GetPose calls must
    // succeed while the main thread adds 200 more rigids.
    ASSERT_TRUE(Bind(0, "LHR-TRACKER1"));
    constexpr int kRounds = 200;
    std::atomic<int> poses{0};
    std::thread reader([&] {
        for (int i = 0; i < kRounds; ++i) {
            Pose pose;
            if (source_.GetPose(0, pose)) ++poses;
            source_.IsPoseValid(0);
        }
    });
    int added = 0;
    for (int i = 0; i < kRounds; ++i) {
        // Ids 100 to 299 and their serials are all distinct, so no bind may be refused as a
        // duplicate.
        added += Bind(uint32_t(100 + i), i == 0 ? "LHR-CONTROL2" : "LHR-EXTRA" + std::to_string(i)) ? 1 : 0;
    }
    // Joined before counting, so every read has finished.
    reader.join();
    EXPECT_EQ(poses.load(), kRounds);
    EXPECT_EQ(added, kRounds);
}

}  // namespace
}  // namespace qarnix
