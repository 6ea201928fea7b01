// The YEI reader against the simulated sensor on a real pseudo-terminal: the programming bytes
// with their checksums, packet sizes by filter mode, reassembly across odd-sized reads and the
// timestamp reset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/imu/recording_client.h"
#include "tests/support/test_dirs.h"
#include "tools/yei_sim/yei_simulator.h"
#include "tracking/imu/yei_protocol.h"
#include "tracking/imu/yei_serial_reader.h"

namespace qarnix {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWaitMs = 10000;  // bound of every wait; reached only when something is broken

struct Simulated {
    explicit Simulated(double yawDegPerSecond = 0.0)
        : sim(yawDegPerSecond != 0.0 ? yeisim::MakeConstantYawMotion(yawDegPerSecond) : yeisim::MakeStillMotion()) {
        std::string error;
        EXPECT_TRUE(sim.OpenPty(&error)) << error;
        sim.SetPaced(false);
    }
    yeisim::YeiSimulator sim;
};

Bytes Slots(uint8_t second) { return {0xF7, 0x50, 0x25, second, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; }

TEST(YeiSerialReader, StartSendsTheProgrammingSequenceThenResetsTheClockAndStartsStreaming) {
    struct Case {
        uint8_t mode;
        uint32_t periodUs;
        Bytes filterCommand, slots, timing;
    } cases[] = {
        // Madgwick / Mahony: no on-board filter, seven empty slots after 0x25.
        {0, 1000, {0xF7, 0x7B, 0x00, 0x7B}, Slots(0xFF), {0xF7, 0x52, 0x00, 0x00, 0x03, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x39}},
        // HW Kalman (sensor mode 1): the orientation slot, and a period of 0 sent as zeros.
        {1, 0, {0xF7, 0x7B, 0x01, 0x7C}, Slots(0x00), {0xF7, 0x52, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x4E}},
        {2, 5000, {0xF7, 0x7B, 0x02, 0x7D}, Slots(0x00), {0xF7, 0x52, 0x00, 0x00, 0x13, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xE9}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        c.slots.push_back(c.mode == 0 ? 0x6E : 0x6F);
        Simulated s;
        s.sim.SetPacketLimit(1);
        ASSERT_TRUE(s.sim.Start());
        YeiSerialReader reader(s.sim.TerminalPath(), c.periodUs, 8, c.mode);
        ASSERT_TRUE(reader.Start());
        ASSERT_TRUE(s.sim.WaitForCommands(13, kWaitMs));
        reader.Stop();

        const std::vector<Bytes> expected = {
            {0xF7, 0x56, 0x56},
            {0xF7, 0xDD, 0x00, 0x00, 0x00, 0x02, 0xDF},
            {0xF7, 0xF0, 0x00, 0xF0},
            {0xF7, 0xF1, 0x00, 0xF1},
            c.filterCommand,
            {0xF7, 0x79, 0x00, 0x79},
            {0xF7, 0x7D, 0x01, 0x7E},
            {0xF7, 0x7E, 0x01, 0x7F},
            {0xF7, 0x74, 0x08, 0x7C},
            c.slots,
            c.timing,
            {0xF7, 0x5F, 0x00, 0x00, 0x00, 0x00, 0x5F},
            {0xF9, 0x55, 0x55},
        };
        const auto received = s.sim.Received();
        ASSERT_GE(received.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(received[i].bytes, expected[i]);
            EXPECT_TRUE(received[i].checksumOk);
        }
    }
}

TEST(YeiSerialReader, PacketSizeFollowsTheSensorFilterModeAndValuesSurviveTheWire) {
    // 40-byte packets without, 56-byte packets with the sensor's orientation; odd write sizes
    // make the reader continue packets across reads.
    struct Case {
        uint8_t mode;
        std::vector<size_t> chunks;
    } cases[] = {{0, {}}, {1, {}}, {0, {1, 7, 13, 3, 29}}, {3, {5, 11, 2, 17}}};
    constexpr uint32_t kPeriodUs = 2000;
    constexpr uint64_t kPackets = 150;
    constexpr double kYawDegPerSecond = 30.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Simulated s(kYawDegPerSecond);
        s.sim.SetPacketLimit(kPackets);
        s.sim.SetWriteChunks(c.chunks);
        ASSERT_TRUE(s.sim.Start());
        test::RecordingClient client;
        YeiSerialReader reader(s.sim.TerminalPath(), kPeriodUs, 8, c.mode);
        reader.SetClient(&client);
        ASSERT_TRUE(reader.Start());
        ASSERT_TRUE(client.WaitFor(kPackets, kWaitMs));
        reader.Stop();

        const auto samples = client.Samples();
        ASSERT_EQ(samples.size(), kPackets);
        for (size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& smp = samples[i];
            ASSERT_EQ(smp.timestampUs, i * kPeriodUs);  // consecutive: nothing lost or misframed
            const double yaw = kYawDegPerSecond * kDegToRadOf<double> * (i * kPeriodUs * 1e-6);
            EXPECT_NEAR(smp.gyro.y, kYawDegPerSecond * kDegToRadOf<double>, 1e-6);
            EXPECT_NEAR(smp.accel.y, 1.0, 1e-6);
            // The field turned back by the yaw, seen from the sensor.
            EXPECT_NEAR(smp.magn.x, yeisim::kEarthFieldGauss.x * std::cos(yaw), 1e-5);
            if (c.mode != 0) {
                EXPECT_NEAR(smp.orientation.y, std::sin(yaw / 2), 1e-6);
                EXPECT_NEAR(smp.orientation.w, std::cos(yaw / 2), 1e-6);
            } else {
                EXPECT_EQ(smp.orientation.y, 0.0f);
                EXPECT_EQ(smp.orientation.w, 1.0f);
            }
        }
        EXPECT_EQ(reader.PacketsRead(), kPackets);
    }
}

TEST(YeiSerialReader, TimestampResetOnRequest) {
    constexpr uint32_t kPeriodUs = 1000;
    Simulated s;
    s.sim.SetPaced(true);  // a steady stream while the request travels
    ASSERT_TRUE(s.sim.Start());
    test::RecordingClient client;
    YeiSerialReader reader(s.sim.TerminalPath(), kPeriodUs, 8, 0);
    reader.SetClient(&client);
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(client.WaitFor(50, kWaitMs));
    const size_t commandsBefore = s.sim.Received().size();

    reader.RequestTimestampReset();
    ASSERT_TRUE(s.sim.WaitForCommands(commandsBefore + 1, kWaitMs));
    const size_t countAtReset = client.Samples().size();
    ASSERT_TRUE(client.WaitFor(countAtReset + 50, kWaitMs));
    reader.Stop();

    EXPECT_EQ(s.sim.Received().back().bytes, (Bytes{0xF7, 0x5F, 0x00, 0x00, 0x00, 0x00, 0x5F}));
    const auto samples = client.Samples();
    // Somewhere after the request the clock starts again from zero.
    bool wentBack = false;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i].timestampUs < samples[i - 1].timestampUs) {
            wentBack = true;
            EXPECT_LT(samples[i].timestampUs, 10 * kPeriodUs);
        }
    EXPECT_TRUE(wentBack);
}

// Bounded wait until the reader has decoded at least count packets.
bool WaitForRead(const YeiSerialReader& reader, uint64_t count) {
    for (int i = 0; i < kWaitMs && reader.PacketsRead() < count; ++i) usleep(1000);
    return reader.PacketsRead() >= count;
}

TEST(YeiSerialReader, DetachedClientGetsNoMoreSamples) {
    Simulated s;
    ASSERT_TRUE(s.sim.Start());
    test::RecordingClient client;
    YeiSerialReader reader(s.sim.TerminalPath(), 1000, 8, 0);
    reader.SetClient(&client);
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(client.WaitFor(10, kWaitMs));
    reader.SetClient(nullptr);
    // The next packet read drops the client; nothing is handed over after that.
    ASSERT_TRUE(WaitForRead(reader, reader.PacketsRead() + 2));
    const size_t count = client.Samples().size();
    ASSERT_TRUE(WaitForRead(reader, reader.PacketsRead() + 20));
    reader.Stop();
    EXPECT_EQ(client.Samples().size(), count);
}

// The sensor's terminal closes under the reader (unplugged) and a new one appears under the
// same name: the reader finds it, programs it anew and samples flow again.
TEST(YeiSerialReader, SensorThatVanishesAndComesBackStreamsAgain) {
    test::TestDirs dirs;
    const std::filesystem::path port = dirs.root() / "ttyYEI";
    auto pointPortAt = [&](const std::string& terminal) {
        const std::filesystem::path next = dirs.root() / "ttyYEI.next";
        std::filesystem::create_symlink(terminal, next);
        std::filesystem::rename(next, port);
    };
    auto first = std::make_unique<Simulated>();
    ASSERT_TRUE(first->sim.Start());
    pointPortAt(first->sim.TerminalPath());
    test::RecordingClient client;
    YeiSerialReader reader(port.string(), 1000, 8, 0);
    reader.SetClient(&client);
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(client.WaitFor(5, kWaitMs));

    first.reset();
    Simulated second;
    ASSERT_TRUE(second.sim.Start());
    pointPortAt(second.sim.TerminalPath());
    ASSERT_TRUE(second.sim.WaitForCommands(13, kWaitMs));  // programmed, clock reset, streaming
    EXPECT_TRUE(client.WaitFor(client.Samples().size() + 5, kWaitMs));
    reader.Stop();
    EXPECT_FALSE(reader.IsRunning());
}

TEST(YeiSerialReader, PortThatIsNotATerminalIsRefused) {
    YeiSerialReader missing("/nonexistent/ttyYEI", 1000, 8, 0);
    EXPECT_FALSE(missing.Start());
    YeiSerialReader notTty("/dev/null", 1000, 8, 0);
    EXPECT_FALSE(notTty.Start());
    EXPECT_FALSE(notTty.IsRunning());
}

}  // namespace
}  // namespace qarnix
