// The ITE sensor's value conversions: the counter as microseconds, the raw 16-bit values, and
// reports whose values cannot be read as unsigned 32-bit values.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/simulated_ite_sensor.h"
#include "tracking/imu/ite_sample_decoding.h"

namespace qarnix {
namespace {

namespace sensors = platform::sensors;
namespace ite = platform::sensors::ite;

TEST(IteDecoding, CounterCountsDownEightTicksPerMicrosecondAndWraps) {
    struct Case {
        uint32_t previous, counter, microseconds;
    } cases[] = {
        {0x000100, 0x0000F8, 1},              // eight ticks down
        {0x000100, 0x0000F9, 0},              // seven ticks: the fraction is dropped
        {0x000100, 0x000100, 0},
        {0xFFFFFF, 0xFFFFFF - 8000, 1000},    // the start value after a reset
        {0x000008, 0xFFFFF8, 2},              // wrapped: 16 ticks
        {0x000000, 0xFFFFF8, 1},              // wrapped from zero
        {0x000007, 0xFFFFFF, 1},              // 8 ticks across the wrap
        {0x123456, 0x123456 + 8, 0x1FFFFF},   // almost a whole turn of the counter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.previous << " -> " << c.counter);
        EXPECT_EQ(imu::IteCounterDeltaUs(c.previous, c.counter), c.microseconds);
    }
}

TEST(IteDecoding, RawValues) {
    // Gyroscope and accelerometer bytes come swapped; the upper 16 bits of every value are ignored.
    EXPECT_NEAR(imu::IteGyroDegreesPerSecond(0x0A41), 16650 / 16.4, 1e-3);
    EXPECT_NEAR(imu::IteGyroDegreesPerSecond(0x0A41), 1015.2, 0.05);
    EXPECT_NEAR(imu::IteGyroDegreesPerSecond(0xABCD0A41), 1015.2, 0.05);
    EXPECT_NEAR(imu::IteGyroRadiansPerSecond(0x0A41), 1015.2439 * M_PI / 180.0, 1e-4);
    EXPECT_NEAR(imu::IteGyroDegreesPerSecond(0xFFFF), 0.0, 1e-6);             // −1 increased by 1
    EXPECT_NEAR(imu::IteGyroDegreesPerSecond(0xF6BE), -(16650 - 1) / 16.4, 1e-3);  // 0xBEF6 = −16650
    EXPECT_FLOAT_EQ(imu::IteAccelG(0x0004), 1.0f);      // 0x0400 = 1024
    EXPECT_FLOAT_EQ(imu::IteAccelG(0x00FC), -1.0f);     // 0xFC00 = −1024
    EXPECT_FLOAT_EQ(imu::IteAccelG(0x1234FFFF), -0.0009765625f);
    // The magnetometer's bytes are in order; x and y point the other way.
    EXPECT_NEAR(imu::IteMagnGauss(100, 0), -0.6, 1e-6);
    EXPECT_NEAR(imu::IteMagnGauss(100, 1), -0.6, 1e-6);
    EXPECT_NEAR(imu::IteMagnGauss(100, 2), 0.6, 1e-6);
    EXPECT_NEAR(imu::IteMagnGauss(0xFF9C, 2), -0.6, 1e-6);  // −100
}

TEST(IteDecoding, SimulatedSensorEncodesWhatTheDecodingReadsBack) {
    using Sim = sensors::SimulatedIteSensor;
    for (double g : {0.0, 1.0, -0.5, 3.25}) EXPECT_NEAR(imu::IteAccelG(Sim::EncodeAccel(g)), g, 0.0005) << g;
    for (double rad : {0.0, 0.5, -0.5, -3.0, 10.0})
        EXPECT_NEAR(imu::IteGyroRadiansPerSecond(Sim::EncodeGyro(rad)), rad, 0.0011) << rad;
    for (int axis = 0; axis < 3; ++axis)
        for (double gauss : {0.35, -0.35, 0.0}) EXPECT_NEAR(imu::IteMagnGauss(Sim::EncodeMagn(gauss, axis), axis), gauss, 0.003);
}

// A report with accelerometer 1 g, magnetometer 0.6 gauss and gyroscope 1015.2 °/s on every
// axis, except the y value of one group, given as a double or left out.
sensors::SimulatedDataReport ReportBrokenAt(const sensors::PropertyKey* group, bool missing) {
    sensors::SimulatedDataReport report;
    const struct {
        const sensors::PropertyKey* keys;
        uint32_t raw;
    } groups[] = {{ite::kAccel, 0x0004}, {ite::kMagn, 100}, {ite::kGyro, 0x0A41}};
    for (const auto& g : groups) {
        for (int axis = 0; axis < 3; ++axis) {
            if (g.keys != group || axis != 1) report.Set(g.keys[axis], sensors::PropValue::UInt32(g.raw));
            else if (!missing) report.Set(g.keys[axis], sensors::PropValue::Double(g.raw));
        }
    }
    return report;
}

TEST(IteDecoding, AGroupThatCannotBeReadAsUnsigned32BitReadsAsZeros) {
    struct Case {
        const char* name;
        const sensors::PropertyKey* group;
        bool missing;
    } cases[] = {
        {"all readable", nullptr, false},
        {"accelerometer y as a double", ite::kAccel, false},
        {"magnetometer y as a double", ite::kMagn, false},
        {"gyroscope y missing", ite::kGyro, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imu::ImuSample sample;
        imu::DecodeIteValues(ReportBrokenAt(c.group, c.missing), sample);
        EXPECT_FLOAT_EQ(sample.accel.x, c.group == ite::kAccel ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(sample.accel.z, c.group == ite::kAccel ? 0.0f : 1.0f);
        EXPECT_NEAR(sample.magn.z, c.group == ite::kMagn ? 0.0 : 0.6, 1e-6);
        EXPECT_NEAR(sample.gyro.x, c.group == ite::kGyro ? 0.0 : 1015.2439 * M_PI / 180.0, 1e-4);
    }
}

}  // namespace
}  // namespace qarnix
