// The built-in simulated Lighthouse runtime: its script and its answers on a test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/simulated_lighthouse_runtime.h"

namespace qarnix::platform {
namespace {

struct ScriptCase {
    const char* name;
    const char* text;
    bool ok;
    const char* errorPart;  // for failures: what the message names
};

TEST(LighthouseScript, ReadsStatementsAndNamesTheBadLine)
{
    const ScriptCase cases[] = {
        {"Empty", "", true, ""},
        {"CommentsAndBlankLines", "# nothing\n\n   # more\n", true, ""},
        {"Device", "device 3 2 LHR-1", true, ""},
        {"StillWithOrientation", "still 1 0 1 0 0 0.7071 0 0.7071", true, ""},
        {"CircleAndWindows", "circle 1 0 1 0 0.1 2 30\nconnected 1 0 -\ninvalid 1 2 3\npress 1 33 1 2", true, ""},
        {"Failures", "fail init 108\nfail interface\nnostate 4", true, ""},
        {"SlotTooHigh", "device 16 3 LHR-1", false, "line 1"},
        {"NegativeSlot", "device -1 3 LHR-1", false, "line 1"},
        {"MissingSerial", "# header\ndevice 1 3", false, "line 2"},
        {"ExtraWord", "device 1 3 LHR-1 extra", false, "line 1"},
        {"PartialOrientation", "still 1 0 1 0 0 0", false, "line 1"},
        {"BitTooHigh", "press 1 64 0 1", false, "line 1"},
        {"WindowBackwards", "invalid 1 3 2", false, "line 1"},
        {"ZeroInitError", "fail init 0", false, "line 1"},
        {"UnknownWord", "teleport 1", false, "line 1"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh script per row, so statements from one row cannot leak into the next.
        SimulatedLighthouseScript script;
        std::string error;
        EXPECT_EQ(ParseLighthouseScript(c.text, script, error), c.ok);
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

TEST(LighthouseScript, DefaultScriptReadsAndHoldsTheThreeKindsOfDevice)
{
    SimulatedLighthouseScript script;
    std::string error;
    // ASSERT rather than EXPECT, because the slot checks below would read an unparsed script.
    ASSERT_TRUE(ParseLighthouseScript(DefaultLighthouseScriptText(), script, error)) << error;
    EXPECT_EQ(script.devices[0].deviceClass, kLighthouseDeviceClassHmd);
    EXPECT_EQ(script.devices[1].deviceClass, kLighthouseDeviceClassTracker);
    EXPECT_EQ(script.devices[1].serial, "LHR-0A1B2C3D");
    EXPECT_EQ(script.devices[2].deviceClass, kLighthouseDeviceClassController);
}

TEST(DeviceMotionModels, PositionsOrientationsAndRates)
{
    // Quaternions are laid out x, y, z, w. This one is +90° about X.
    const double upright[4] = {0.70710678, 0.0, 0.0, 0.70710678};
    const double position[3] = {1.0, 2.0, 3.0};
    // Centre (0, 1, 0), radius 0.5, a lap every 4 s and a 90°/s turn about Y. At t = 0 the device
    // sits at centre + radius along X. After 1 s it is a quarter lap on, at (0, 1, 0.5), moving
    // along −X at 0.5·2π/4 = π/4 m/s.
    const CirclePath circle{{0.0, 1.0, 0.0}, 0.5, 4.0, 90.0};
    CirclePath fromUpright = circle;
    std::copy(upright, upright + 4, fromUpright.start);
    CirclePath standing = circle;
    // With no period and no yaw rate the path never moves: any time gives the start position and
    // orientation.
    standing.periodS = 0.0;
    standing.yawDegPerS = 0.0;
    const struct {
        const char* name;
        DeviceMotion motion;
        double seconds;
        double position[3];
        double orientation[4];
        double velocityX;
    } cases[] = {
        {"Still", StillMotion(position, upright), 7.0, {1, 2, 3}, {0.70710678, 0, 0, 0.70710678}, 0.0},
        {"CircleStart", CircleMotion(circle), 0.0, {0.5, 1, 0}, {0, 0, 0, 1}, 0.0},
        {"CircleQuarterLap", CircleMotion(circle), 1.0, {0, 1, 0.5}, {0, 0.70710678, 0, 0.70710678}, -M_PI / 4.0},
        // The yaw turns the start orientation: yaw(90°) ⊗ (+90° about X).
        {"CircleFromAStart", CircleMotion(fromUpright), 1.0, {0, 1, 0.5}, {0.5, 0.5, -0.5, 0.5}, -M_PI / 4.0},
        {"NoLapWithoutAPeriod", CircleMotion(standing), 3.0, {0.5, 1, 0}, {0, 0, 0, 1}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A DeviceMotion is called with a time in seconds and answers one sample of position,
        // orientation and velocity.
        const DeviceMotionSample s = c.motion(c.seconds);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.position[i], c.position[i], 1e-9) << i;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.orientation[i], c.orientation[i], 1e-8) << i;
        EXPECT_NEAR(s.velocity[0], c.velocityX, 1e-9);
    }
}

class SimulatedRuntimeTest : public ::testing::Test {
protected:
    // A parse failure is only an EXPECT here, so the test goes on with whatever script came back.
    SimulatedLighthouseScript Script(const char* text)
    {
        SimulatedLighthouseScript script;
        std::string error;
        EXPECT_TRUE(ParseLighthouseScript(text, script, error)) << error;
        return script;
    }

    // Inits as a background application, then asks for the system interface. The error starts at
    // -1 so the check proves that init wrote it. A non-zero init result means success.
    LighthouseDeviceSystem* Start(SimulatedLighthouseRuntime& runtime)
    {
        int32_t error = -1;
        EXPECT_NE(runtime.VR_InitInternal(&error, kLighthouseApplicationBackground), 0u);
        EXPECT_EQ(error, kLighthouseInitNone);
        return static_cast<LighthouseDeviceSystem*>(
            runtime.VR_GetGenericInterface(kLighthouseSystemInterfaceVersion, &error));
    }

    // A hand-driven test clock: each test sets now_, and the runtime reads it through clock_. The
    // lambda captures this, so every runtime must die before the fixture does.
    double now_ = 0.0;
    std::function<double()> clock_ = [this] { return now_; };
};

TEST_F(SimulatedRuntimeTest, InjectedFailuresAndTheInterfaceVersion)
{
    // An injected init error is returned as given. Init then answers 0, and later interface
    // requests fail with InterfaceNotFound.
    SimulatedLighthouseRuntime failing(Script("fail init 108"), clock_);
    int32_t error = 0;
    EXPECT_EQ(failing.VR_InitInternal(&error, kLighthouseApplicationBackground), 0u);
    EXPECT_EQ(error, 108);
    EXPECT_EQ(failing.VR_GetGenericInterface(kLighthouseSystemInterfaceVersion, &error), nullptr);
    EXPECT_EQ(error, kLighthouseInitInterfaceNotFound);

    // "fail interface" lets init succeed but reports the system interface version as invalid.
    SimulatedLighthouseRuntime oldInterface(Script("fail interface"), clock_);
    EXPECT_NE(oldInterface.VR_InitInternal(&error, kLighthouseApplicationBackground), 0u);
    EXPECT_FALSE(oldInterface.VR_IsInterfaceVersionValid(kLighthouseSystemInterfaceVersion));

    SimulatedLighthouseRuntime good(Script(""), clock_);
    // Even a healthy runtime hands out no interface before init. Afterwards only the exact version
    // string is valid.
    EXPECT_EQ(good.VR_GetGenericInterface(kLighthouseSystemInterfaceVersion, &error), nullptr) << "before init";
    EXPECT_NE(Start(good), nullptr);
    EXPECT_TRUE(good.VR_IsInterfaceVersionValid(kLighthouseSystemInterfaceVersion));
    EXPECT_FALSE(good.VR_IsInterfaceVersionValid("IVRSystem_014"));
    EXPECT_EQ(good.VR_GetGenericInterface("IVRSystem_014", &error), nullptr);
    good.VR_ShutdownInternal();
    // Observed() counts the calls the runtime received, so one init and one shutdown must show as
    // exactly one of each.
    EXPECT_EQ(good.Observed().inits, 1);
    EXPECT_EQ(good.Observed().shutdowns, 1);
    EXPECT_EQ(good.Observed().applicationType, kLighthouseApplicationBackground);
}

TEST_F(SimulatedRuntimeTest, PosesFollowTheScriptAndThePredictionAhead)
{
    // Slot 1 is given only a position, so its orientation is the identity (m[0][0] = 1). Slot 3
    // connects from 2 s to 4 s and loses its pose validity from 3 s with no end.
    SimulatedLighthouseRuntime runtime(Script("device 1 3 LHR-A\nstill 1 0.5 1.5 -0.25\n"
                                              "device 2 2 LHR-B\ncircle 2 0 1 0 0.5 4 90\n"
                                              "device 3 3 LHR-C\nconnected 3 2 4\ninvalid 3 3 -\n"),
                                       clock_);
    LighthouseDeviceSystem* system = Start(runtime);
    ASSERT_NE(system, nullptr);
    // Filled for every slot up to kLighthouseMaxDevices, including empty ones.
    LighthouseDevicePose poses[kLighthouseMaxDevices];

    now_ = 1.0;
    system->GetDeviceToAbsoluteTrackingPose(kLighthouseOriginRawAndUncalibrated, 0.0f, poses, kLighthouseMaxDevices);
    EXPECT_FALSE(poses[0].deviceIsConnected) << "empty slot";
    ASSERT_TRUE(poses[1].deviceIsConnected && poses[1].poseIsValid);
    EXPECT_FLOAT_EQ(poses[1].deviceToAbsoluteTracking.m[0][3], 0.5f);
    EXPECT_FLOAT_EQ(poses[1].deviceToAbsoluteTracking.m[1][3], 1.5f);
    EXPECT_FLOAT_EQ(poses[1].deviceToAbsoluteTracking.m[2][3], -0.25f);
    EXPECT_FLOAT_EQ(poses[1].deviceToAbsoluteTracking.m[0][0], 1.0f);
    // A quarter lap in one second: (0, 1, 0.5), turned 90° about Y, moving along −X.
    EXPECT_NEAR(poses[2].deviceToAbsoluteTracking.m[0][3], 0.0f, 1e-6f);
    EXPECT_NEAR(poses[2].deviceToAbsoluteTracking.m[2][3], 0.5f, 1e-6f);
    // A 90° yaw about Y puts sin 90° = 1 in row 0, column 2 of the rotation part.
    EXPECT_NEAR(poses[2].deviceToAbsoluteTracking.m[0][2], 1.0f, 1e-6f);
    EXPECT_NEAR(poses[2].velocity[0], -0.5f * 2.0f * M_PI / 4.0f, 1e-6f);
    // The 90°/s yaw rate is reported as π/2 rad/s about Y.
    EXPECT_NEAR(poses[2].angularVelocity[1], M_PI / 2.0f, 1e-6f);
    EXPECT_FALSE(poses[3].deviceIsConnected) << "not yet connected";

    // Asked 0.5 s ahead at 1.0 s, the runtime answers the pose of 1.5 s.
    LighthouseDevicePose ahead[kLighthouseMaxDevices];
    // Must be bit-identical to the later answer at 1.5 s: the prediction just adds to the clock
    // time.
    system->GetDeviceToAbsoluteTrackingPose(kLighthouseOriginRawAndUncalibrated, 0.5f, ahead, kLighthouseMaxDevices);
    now_ = 1.5;
    system->GetDeviceToAbsoluteTrackingPose(kLighthouseOriginRawAndUncalibrated, 0.0f, poses, kLighthouseMaxDevices);
    EXPECT_EQ(std::memcmp(&ahead[2].deviceToAbsoluteTracking, &poses[2].deviceToAbsoluteTracking,
                          sizeof(LighthouseMatrix34)),
              0);

    const struct {
        double time;
        bool connected;
        bool valid;
    } windows[] = {{2.0, true, true}, {3.0, true, false}, {4.0, false, false}};
    for (const auto& w : windows) {
        now_ = w.time;
        system->GetDeviceToAbsoluteTrackingPose(kLighthouseOriginRawAndUncalibrated, 0.0f, poses,
                                                kLighthouseMaxDevices);
        EXPECT_EQ(poses[3].deviceIsConnected, w.connected) << w.time;
        EXPECT_EQ(poses[3].poseIsValid, w.valid) << w.time;
        EXPECT_EQ(system->IsTrackedDeviceConnected(3), w.connected) << w.time;
    }
    // Observed keeps the last call's arguments, and the last call asked for no prediction.
    EXPECT_EQ(runtime.Observed().predictionSeconds, 0.0f);
    EXPECT_EQ(runtime.Observed().origin, kLighthouseOriginRawAndUncalibrated);
}

TEST_F(SimulatedRuntimeTest, SerialsClassesAndButtons)
{
    // Slot 1 holds bit 2 from 0 s to 1 s and bit 33 from 0.5 s to 2 s. Slot 2 answers no
    // controller state at all.
    SimulatedLighthouseRuntime runtime(
        Script("device 0 1 LHR-HMD\ndevice 1 2 LHR-0123456789ABCDEF\npress 1 2 0 1\npress 1 33 0.5 2\n"
               "device 2 3 LHR-T\nnostate 2\n"),
        clock_);
    LighthouseDeviceSystem* system = Start(runtime);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetTrackedDeviceClass(0), kLighthouseDeviceClassHmd);
    // Slot 5 was never declared, so it reports the invalid class rather than an error.
    EXPECT_EQ(system->GetTrackedDeviceClass(5), kLighthouseDeviceClassInvalid);

    char serial[16];
    int32_t error = -1;
    // The returned length counts the terminator: "LHR-HMD" is 7 characters, so the answer is 8.
    EXPECT_EQ(system->GetStringTrackedDeviceProperty(0, kLighthousePropertySerialNumber, serial, 16, &error), 8u);
    EXPECT_STREQ(serial, "LHR-HMD");
    EXPECT_EQ(error, kLighthousePropertySuccess);
    // Twenty characters do not fit: nothing but the length needed.
    EXPECT_EQ(system->GetStringTrackedDeviceProperty(1, kLighthousePropertySerialNumber, serial, 16, &error), 21u);
    EXPECT_STREQ(serial, "");
    EXPECT_EQ(error, kLighthousePropertyBufferTooSmall);
    // An undeclared slot returns 0 and sets UnknownDevice.
    EXPECT_EQ(system->GetStringTrackedDeviceProperty(7, kLighthousePropertySerialNumber, serial, 16, &error), 0u);
    EXPECT_EQ(error, kLighthousePropertyUnknownDevice);

    LighthouseControllerState state;
    const struct {
        double time;
        uint64_t pressed;
    } presses[] = {{0.25, uint64_t{1} << 2}, {0.75, (uint64_t{1} << 2) | (uint64_t{1} << 33)},
                   {1.5, uint64_t{1} << 33}, {2.0, 0}};
    for (const auto& p : presses) {
        now_ = p.time;
        ASSERT_TRUE(system->GetControllerState(1, &state, sizeof state));
        EXPECT_EQ(state.buttonPressed, p.pressed) << p.time;
    }
    // A size other than sizeof(LighthouseControllerState) is refused.
    EXPECT_FALSE(system->GetControllerState(1, &state, 32)) << "wrong size";
    EXPECT_FALSE(system->GetControllerState(2, &state, sizeof state)) << "nostate";
    EXPECT_FALSE(system->GetControllerState(9, &state, sizeof state)) << "empty slot";
}

}  // namespace
}  // namespace qarnix::platform
