// The PhaseSpace source against the OWL server simulator over loopback: connecting
// and initialising, rigid bodies as server trackers, poses from rigid records, the
// HMD filter rule, cameras, wireless inputs and a connection that drops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <thread>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/owl/sim_fixture.h"
#include "tests/tracking/test_env.h"
#include "tracking/optical/phase_space_system.h"
#include "tracking/optical/phase_space_texts.h"

namespace qarnix {
namespace {

using namespace phasespace;
using owltest::StartServer;

// The server tracker id and the application's rigid id are given different values, so any
// confusion between the two mappings makes a test fail.
constexpr uint32_t kTracker = 3;
constexpr uint32_t kRigid = 7;
constexpr auto kWaitLimit = std::chrono::seconds(5);

// Copies at most sizeof(name) - 1 characters, so a longer name is cut short.
RigidBodyMarker Marker(uint32_t trackerId, int32_t markerId, const char* name, float x, float y, float z) {
    RigidBodyMarker m;
    m.trackerId = trackerId;
    m.markerId = markerId;
    std::strncpy(m.name, name, sizeof(m.name) - 1);
    m.position[0] = x;
    m.position[1] = y;
    m.position[2] = z;
    return m;
}

// Only x varies between records; y and z are fixed. The default condition of 10 is above every
// minimum these tests set.
OWL::Rigid Record(uint32_t trackerId, int64_t time, float x, float cond = 10.0f) {
    OWL::Rigid r;
    r.id = trackerId;
    r.time = time;
    r.pose[0] = x;
    r.pose[1] = 1500.0f;
    r.pose[2] = 200.0f;
    r.cond = cond;
    return r;
}

class PhaseSpaceTest : public ::testing::Test {
protected:
    // The simulator starts before the defaults load, and StartSim writes the ip setting after
    // that.
    void SetUp() override {
        StartSim({});
        settings.LoadDefaults(kDefaultSettingsDocument);
    }
    void StartSim(owlsim::ServerConfig config) {
        // Without auto-streaming, frames arrive only through SendFrame, so each test controls
        // every pose time.
        config.autoStream = false;
        server = StartServer(config);
        ASSERT_TRUE(server);
        settings.SetString(kKeyIpAddress, owltest::ServerName(*server).c_str());
    }
    void InitWithRigid() {
        ASSERT_TRUE(system.Init(&settings));
        ASSERT_TRUE(system.AddRigidBody(kRigid, {Marker(kTracker, 0, "a", 1, 2, 3)}));
    }
    // Polls until the condition holds (bounded).
    bool PollUntil(const std::function<bool()>& condition) {
        // The fixture's connection is polled here on the test thread. Each pass calls Poll, checks
        // the condition, then sleeps 1 ms, and gives up after kWaitLimit.
        auto end = std::chrono::steady_clock::now() + kWaitLimit;
        while (std::chrono::steady_clock::now() < end) {
            connection.Poll();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Sends the frame, then polls until the rigid's pose has its time.
    Pose SendAndWait(int64_t time, const std::vector<OWL::Rigid>& rigids, uint32_t rigidId = kRigid) {
        server->SendFrame(time, rigids);
        Pose pose;
        // Requiring the exact timestamp stops an older pose that is still stored from satisfying
        // the wait.
        EXPECT_TRUE(PollUntil([&] { return system.GetPose(rigidId, pose) && pose.timestamp == uint64_t(time); }))
            << "no pose of time " << time;
        return pose;
    }
    std::vector<std::string> CommandTexts(const std::string& name) {
        std::vector<std::string> texts;
        for (auto& c : server->Commands())
            if (c.name == name) texts.push_back(c.text);
        return texts;
    }

    // The connection is declared before the system that holds it, so it is built first and
    // destroyed last.
    test::TempEnv env;
    test::LogCapture log;
    std::unique_ptr<owlsim::OwlServer> server;
    VRSettingsImpl settings;
    PhaseSpaceConnection connection{PhaseSpaceConnection::Options{{}, false}};
    PhaseSpaceSystem system{connection};
};

TEST_F(PhaseSpaceTest, InitStartsStreamingAndSendsTheTuning) {
    settings.SetString(kKeyFilterOptions, "type=lerp");
    // A period of 0 is expected to go out as period=1, next to the filter options taken from the
    // settings.
    settings.SetInt32(kKeyPeriod, 0);
    ASSERT_TRUE(system.Init(&settings));
    EXPECT_TRUE(system.IsConnected());
    // The frequency command is sent last, so waiting for it means the initialize and filter
    // commands are already recorded.
    ASSERT_TRUE(server->WaitForCommand("frequency"));
    EXPECT_EQ(CommandTexts("initialize"),
              std::vector<std::string>{"event.raw=1 event.markers=1 event.rigids=1 event.inputs=1 streaming=1 slave=0 "
                                       "event.info.status=1"});
    EXPECT_EQ(CommandTexts("filter"), std::vector<std::string>{"filter=default_filter period=1 type=lerp"});
    // The last command is that frequency command, carrying the default 960 as its single float.
    EXPECT_EQ(server->Commands().back().floats, std::vector<float>{960.0f});
    EXPECT_TRUE(log.Contains(test::kInfo, kLogCategory, kLogStarted));
    EXPECT_TRUE(log.Contains(test::kInfo, kLogCategory, "Frequency is set to 960."));
    EXPECT_TRUE(log.Contains(test::kInfo, kLogCategory, "Period is set to 1."));
}

TEST_F(PhaseSpaceTest, SlaveRefusedThenMaster) {
    server->SetRefuseSlave(true);
    settings.SetBool(kKeyIsSlave, true);
    ASSERT_TRUE(system.Init(&settings));
    auto texts = CommandTexts("initialize");
    // The first initialize asks for slave=2. After the refusal, the second asks for slave=0, with
    // a log line saying so.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(" slave=2 "), std::string::npos);
    EXPECT_NE(texts[1].find(" slave=0 "), std::string::npos);
    EXPECT_TRUE(log.Contains(test::kInfo, kLogCategory, kLogRetryAsMaster));
}

TEST_F(PhaseSpaceTest, FatalDuringInitializeFailsInit) {
    server->SetFatalOnInitialize(true);
    EXPECT_FALSE(system.Init(&settings));
    EXPECT_FALSE(system.IsConnected());
    EXPECT_TRUE(log.Contains(test::kWarning, kLogCategory, kLogCannotInitialize));
}

// A host application may switch the global locale to one with decimal commas and
// digit grouping; the marker positions the server reads must not change with it.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(PhaseSpaceTest, MarkerPositionsIgnoreTheApplicationLocale) {
    ASSERT_TRUE(system.Init(&settings));
    // The global locale is swapped only around AddRigidBody and restored before any assertion.
    // This way a failing check cannot leave the comma locale in place for later tests.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    bool added = system.AddRigidBody(1, {Marker(3, 0, "m", 1234.5f, -0.25f, 7)});
    std::locale::global(previous);
    ASSERT_TRUE(added);
    ASSERT_TRUE(server->WaitForCommand("assignmarker"));
    // The expected text has a dot decimal point, no grouping in 1234.5, and the name and tracker
    // id unchanged.
    EXPECT_EQ(CommandTexts("assignmarker"), std::vector<std::string>{"tid=3 mid=0 name=m pos=1234.5,-0.25,7"});
}

TEST_F(PhaseSpaceTest, RigidBodiesBecomeServerTrackers) {
    ASSERT_TRUE(system.Init(&settings));
    struct Case {
        const char* what;
        uint32_t rigidId;
        std::vector<RigidBodyMarker> markers;
        bool added;
    };
    const Case cases[] = {
        {"no markers", 1, {}, false},
        {"two markers", 1, {Marker(3, 0, "front-left", -42.5f, 10, -80), Marker(3, 1, "", 0, 55.25f, 1e-7f)}, true},
        {"same tracker again", 2, {Marker(3, 4, "x", 0, 0, 0)}, false},
        {"markers of two trackers", 3, {Marker(5, 0, "p", 0, 0, 0), Marker(6, 1, "q", 0, 0, 0)}, false},
    };
    // Case two creates tracker 3. Case three reuses tracker 3 under rigid 2 and fails with the
    // warning below. Case four creates tracker 5 for its first marker, then fails on the second
    // tracker, and the destroy of id=5 undoes it.
    for (const Case& c : cases) EXPECT_EQ(system.AddRigidBody(c.rigidId, c.markers), c.added) << c.what;
    // destroytracker is the last command these cases cause, so after it all the earlier texts are
    // present.
    ASSERT_TRUE(server->WaitForCommand("destroytracker"));
    EXPECT_EQ(CommandTexts("createtracker"),
              (std::vector<std::string>{"id=3 type=rigid name=3", "id=5 type=rigid name=5"}));
    EXPECT_EQ(CommandTexts("assignmarker"),
              std::vector<std::string>{"tid=3 mid=0 name=front-left pos=-42.5,10,-80 tid=3 mid=1 name=1 pos=0,55.25,1e-07"});
    EXPECT_EQ(CommandTexts("destroytracker"), std::vector<std::string>{"id=5"});
    EXPECT_TRUE(log.Contains(test::kWarning, kLogCategory, "Failed to add rigid. A rigid body was already added with the same tracker id (3)."));

    // Removed, the tracker can be added again under a new rigid id.
    EXPECT_TRUE(system.RemoveRigidBody(1));
    // The second removal of the same id reports false, since nothing is left to remove.
    EXPECT_FALSE(system.RemoveRigidBody(1));
    EXPECT_TRUE(system.AddRigidBody(9, {Marker(3, 0, "a", 0, 0, 0)}));
    // Waits for the third createtracker: trackers 3, 5 and then 3 again.
    ASSERT_TRUE(server->WaitForCommand("createtracker", 3));
    EXPECT_EQ(CommandTexts("destroytracker").back(), "id=3");
}

TEST_F(PhaseSpaceTest, PosesFromRigidRecordsWithTheConditionThreshold) {
    // Origin X of 100 is subtracted after the half turn, and a position threshold of 0 lets every
    // change through. A minimum condition of 5 means only a condition strictly above 5 counts.
    settings.SetFloat(kKeyOriginX, 100.0f);
    settings.SetFloat(kKeyMinRigidCond, 5.0f);
    settings.SetFloat(kKeyPosLowPassThresh, 0.0f);
    InitWithRigid();
    EXPECT_FALSE(system.IsPoseValid(kRigid));
    EXPECT_FALSE(system.IsPoseValid(1234));  // never heard of

    // The record for tracker 99 belongs to no added rigid body and must not disturb kRigid's pose.
    Pose pose = SendAndWait(10, {Record(kTracker, 10, 40.0f, 5.5f), Record(99, 10, 1.0f)});
    EXPECT_TRUE(system.IsPoseValid(kRigid));
    EXPECT_NEAR(pose.position[0], -40.0f - 100.0f, 1e-3f);  // turned, then moved by the origin
    EXPECT_NEAR(pose.position[1], 1500.0f, 1e-3f);
    EXPECT_NEAR(pose.position[2], -200.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(pose.orientation[1]), 1.0f, 1e-6f);  // identity turned half about Y
    EXPECT_EQ(pose.velocity[0], 0.0f);

    // A condition equal to the minimum is not enough: the pose stays, marked invalid.
    server->SendFrame(20, {Record(kTracker, 20, 80.0f, 5.0f)});
    // The frame of time 20 fails the condition test, so only the validity flag changes. GetPose
    // below still returns the pose of time 10.
    ASSERT_TRUE(PollUntil([&] { return !system.IsPoseValid(kRigid); }));
    ASSERT_TRUE(system.GetPose(kRigid, pose));
    EXPECT_EQ(pose.timestamp, 10u);
    pose = SendAndWait(30, {Record(kTracker, 30, 80.0f, 6.0f)});
    EXPECT_NEAR(pose.position[0], -180.0f, 1e-3f);
    EXPECT_TRUE(system.IsPoseValid(kRigid));

    // The history, oldest first, ends with the latest pose.
    std::vector<PoseSample> samples;
    // The rejected record of time 20 never enters the history, so the velocity is taken over 30 -
    // 10 = 20 ms. The x position goes from -140 to -180, giving -2.
    system.GetPoseHistory(kRigid, samples);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].timestamp, 10u);
    EXPECT_EQ(samples[1].timestamp, 30u);
    EXPECT_FLOAT_EQ(samples[1].velocity[0], -40.0f / 20.0f);
}

// With 20 frames and room for kHistorySize, only times 5 to 20 remain when that size is 16.
TEST_F(PhaseSpaceTest, HistoryHoldsSixteenSamples) {
    InitWithRigid();
    for (int64_t t = 1; t <= 20; ++t) server->SendFrame(t, {Record(kTracker, t, float(t))});
    Pose pose;
    ASSERT_TRUE(PollUntil([&] { return system.GetPose(kRigid, pose) && pose.timestamp == 20u; }));
    std::vector<PoseSample> samples;
    system.GetPoseHistory(kRigid, samples);
    ASSERT_EQ(samples.size(), PhaseSpaceConnection::kHistorySize);
    EXPECT_EQ(samples.front().timestamp, 5u);
}

TEST_F(PhaseSpaceTest, HmdRigidIsNotFilteredUnlessAsked) {
    // With a threshold this large, a filtered rigid never moves, so any movement seen shows the
    // filter was skipped.
    settings.SetFloat(kKeyPosLowPassThresh, 1e6f);  // holds every position change
    for (bool hmd : {false, true}) {
        SCOPED_TRACE(hmd);
        // -1 names no HMD rigid, so kRigid is filtered in the first pass and left raw in the
        // second.
        settings.SetInt32(kKeyHmdRigidId, hmd ? int32_t(kRigid) : -1);
        InitWithRigid();
        SendAndWait(1, {Record(kTracker, 1, 0.0f)});
        Pose pose = SendAndWait(2, {Record(kTracker, 2, 50.0f)});
        EXPECT_NEAR(pose.position[0], hmd ? -50.0f : 0.0f, 1e-3f);
        if (hmd) {
            system.SetHmdFilterEnabled(true);
            pose = SendAndWait(3, {Record(kTracker, 3, 90.0f)});
            EXPECT_NEAR(pose.position[0], -50.0f, 1e-3f);  // filtered now: held
        }
        // Shutdown lets the next pass run Init and AddRigidBody again on the same system and
        // connection.
        connection.Shutdown();
    }
}

TEST_F(PhaseSpaceTest, CamerasWithTheirRfidFlag) {
    owlsim::ServerConfig config;
    owlsim::SimCamera cam;
    cam.record.pose[0] = 1000;
    cam.record.pose[3] = 0.5f;  // w
    cam.record.pose[4] = 0.5f;
    cam.record.pose[5] = 0.5f;
    cam.record.pose[6] = -0.5f;
    // Camera ids 0, 1 and 2 are given rfid true, false and true in the script. The flags expected
    // below differ, and follow the device statuses instead.
    for (uint32_t id : {0u, 1u, 2u}) {
        cam.record.id = id;
        cam.rfid = id != 1;
        config.script.cameras.push_back(cam);
    }
    // Camera 2's device carries a name that is no number: it is skipped, with a warning.
    OWL::DeviceInfo d;
    // Device names "1", "2" and "cam3" pair with cameras 0, 1 and 2. Camera 0 gets rfid=1, camera
    // 1 gets ok=1, and camera 2's device is skipped, so its flag reads false.
    for (auto [hw, name, status] : {std::tuple{1ull, "1", "rfid=1"}, {2ull, "2", "ok=1"}, {3ull, "cam3", "rfid=1"}}) {
        d.hwId = hw;
        d.id = uint32_t(hw);
        d.type = kCameraDeviceType;
        d.name = name;
        d.status = status;
        config.devices.push_back(d);
    }
    StartSim(config);
    ASSERT_TRUE(system.Init(&settings));
    ASSERT_EQ(system.GetCameraCount(), 3u);
    const bool expectedRfid[] = {true, false, false};
    for (uint32_t i = 0; i < 3; ++i) {
        Pose pose;
        // Starts each flag at the opposite of the expected value, so the check proves GetCamera
        // wrote it.
        bool rfid = !expectedRfid[i];
        ASSERT_TRUE(system.GetCamera(i, pose, rfid));
        EXPECT_EQ(rfid, expectedRfid[i]) << i;
        EXPECT_EQ(pose.position[0], 1000.0f);
        // Kept in arrival order: w, x, y, z in the x, y, z, w slots.
        EXPECT_EQ(pose.orientation[0], 0.5f);
        EXPECT_EQ(pose.orientation[3], -0.5f);
    }
    Pose pose;
    bool rfid = false;
    // Index 3 is one past the three cameras and is refused.
    EXPECT_FALSE(system.GetCamera(3, pose, rfid));
    EXPECT_TRUE(log.Contains(test::kWarning, kLogCategory, "Camera device \"cam3\" has no decimal number as its name; skipped."));
}

TEST_F(PhaseSpaceTest, WirelessInputsAreKeptByDeviceId) {
    InitWithRigid();
    OWL::Input wireless;
    // The test expects this input to be found under id 5. The second input, whose hwId differs in
    // the upper bits too, is not found under 6.
    wireless.hwId = 0x7862656500000005ull;
    wireless.time = 42;
    // The 18 data bytes are 1 to 18.
    for (int i = 0; i < 18; ++i) wireless.data.push_back(uint8_t(i + 1));
    OWL::Input other = wireless;
    other.hwId = 0x1234567800000006ull;
    server->SendFrame(5, {Record(kTracker, 5, 0)}, {wireless, other});
    RawInput raw{};
    int64_t time = 0;
    ASSERT_TRUE(PollUntil([&] { return connection.InputState(5, raw, time); }));
    EXPECT_EQ(raw[0], 0x0807060504030201ull);  // byte i goes to bits 8i..8i+7
    EXPECT_EQ(raw[1], 0x100F0E0D0C0B0A09ull);  // bytes beyond 16 are not buttons
    EXPECT_EQ(time, 42);
    EXPECT_FALSE(connection.InputState(6, raw, time));
    // Update is only run here to show it handles the stored inputs without failing when nothing
    // receives them.
    system.Update();  // hands them on; no user-input service exists here
}

TEST_F(PhaseSpaceTest, DroppedConnectionClosesTheSource) {
    InitWithRigid();
    SendAndWait(1, {Record(kTracker, 1, 0.0f)});
    server->DropConnections();
    ASSERT_TRUE(PollUntil([&] { return !system.IsConnected(); }));
    Pose pose;
    // After the drop, the stored pose and history are gone, and adding a rigid body is refused
    // with a warning.
    EXPECT_FALSE(system.GetPose(kRigid, pose));
    EXPECT_TRUE(log.Contains(test::kError, kLogCategory, kLogPoseClosed));
    std::vector<PoseSample> samples;
    system.GetPoseHistory(kRigid, samples);
    EXPECT_TRUE(samples.empty());
    EXPECT_FALSE(system.AddRigidBody(8, {Marker(4, 0, "a", 0, 0, 0)}));
    EXPECT_TRUE(log.Contains(test::kWarning, kLogCategory, kLogAddClosed));
}

// A server that drops mid-stream and comes back on the same port: the source reports the
// closed connection, and the next Init streams again with the rigid body added anew.
TEST_F(PhaseSpaceTest, ServerThatDropsAndReturnsStreamsAgainAfterInit) {
    InitWithRigid();
    SendAndWait(1, {Record(kTracker, 1, 0.0f)});
    owlsim::ServerConfig config;
    config.autoStream = false;
    // Reusing the port index keeps the ip setting, written in SetUp, pointing at the restarted
    // server.
    config.portIndex = server->PortIndex();
    server->DropConnections();
    // Destroying the old simulator before starting the new one frees the port for it.
    server.reset();
    ASSERT_TRUE(PollUntil([&] { return !system.IsConnected(); }));
    Pose pose;
    EXPECT_FALSE(system.GetPose(kRigid, pose));

    server = owltest::StartServer(config, false);
    ASSERT_TRUE(server);
    // Init after the reconnect adds kRigid again, because the rigid body from before the drop does
    // not carry over.
    InitWithRigid();
    EXPECT_NEAR(SendAndWait(2, {Record(kTracker, 2, 250.0f)}).position[0], -250.0f, 1e-3f);
}

// The real reader thread, while the application adds and removes rigid bodies.
TEST(PhaseSpaceReader, StreamsWhileTheApplicationChangesRigidBodies) {
    test::TempEnv env;
    owlsim::ServerConfig config;
    // The default auto-streaming is left on, so frames arrive from the server's own script at 480
    // Hz with no SendFrame calls.
    config.script.frequency = 480;
    auto server = StartServer(config);
    ASSERT_TRUE(server);
    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    settings.SetString(kKeyIpAddress, owltest::ServerName(*server).c_str());
    // This uses the default connection options, and the test only sleeps: the reader thread
    // updates poses while this thread adds and removes rigid bodies.
    PhaseSpaceConnection connection;
    PhaseSpaceSystem system(connection);
    ASSERT_TRUE(system.Init(&settings));
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        uint32_t rigidId = uint32_t(round);
        ASSERT_TRUE(system.AddRigidBody(rigidId, {Marker(kTracker, 0, "a", 0, 0, 0)}));
        Pose pose;
        auto end = std::chrono::steady_clock::now() + kWaitLimit;
        while (!system.IsPoseValid(rigidId) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(system.IsPoseValid(rigidId));
        EXPECT_TRUE(system.GetPose(rigidId, pose));
        // A positive y shows that streamed data arrived, rather than a zeroed pose.
        EXPECT_GT(pose.position[1], 0.0f);
        ASSERT_TRUE(system.RemoveRigidBody(rigidId));
    }
    server->DropConnections();
    auto end = std::chrono::steady_clock::now() + kWaitLimit;
    // Waits, bounded, for the reader to notice the drop before checking that poses are refused.
    while (system.IsConnected() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Pose pose;
    EXPECT_FALSE(system.GetPose(0, pose));
}

}  // namespace
}  // namespace qarnix
