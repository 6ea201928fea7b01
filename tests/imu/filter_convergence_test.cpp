// The filters against simulated motion: gyroscope integration alone follows the true
// orientation, and the accelerometer and magnetometer corrections pull a wrong start and a
// biased gyroscope back to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/imu/sim_samples.h"
#include "tools/yei_sim/motion_script.h"
#include "tools/yei_sim/sensor_model.h"
#include "tracking/imu/imu_pipeline.h"

namespace qarnix::imu {
namespace {

using test::Degrees;
using test::ToQuat;
using test::ToSample;

constexpr uint32_t kPeriodUs = 1000;  // a 1 kHz sensor

// Runs the pipeline over the motion and returns the worst error in degrees over the samples
// taken after settleSeconds, and the error at the end.
struct Errors {
    float worstDeg = 0.0f;
    float finalDeg = 0.0f;
};

Errors Track(ImuPipeline& p, const yeisim::MotionScript& motion, const yeisim::SensorNoise& noise,
             double seconds, double settleSeconds, uint32_t periodUs = kPeriodUs) {
    yeisim::SensorModel sensor(noise);
    Errors e;
    const uint32_t samples = uint32_t(seconds * 1e6 / periodUs);
    for (uint32_t i = 0; i <= samples; ++i) {
        const double t = i * periodUs * 1e-6;
        const yeisim::MotionState truth = motion.At(t);
        ProcessImuSample(p, ToSample(sensor.Measure(truth), i * periodUs), Quat{});
        const float err = Degrees(AngleBetween(p.rings.orientation[p.rings.Newest()], ToQuat(truth.orientation)));
        if (t >= settleSeconds) e.worstDeg = std::max(e.worstDeg, err);
        e.finalDeg = err;
    }
    return e;
}

TEST(ImuFilterConvergence, GyroscopeIntegrationAloneFollowsARotation) {
    // No magnetometer: both filters integrate the gyroscope only. Tolerances: 0.05° over 2 s of
    // 90°/s yaw (rounding only); 0.5° for a tumbling keyframe sequence, whose rate jumps at each
    // keyframe cost up to one sample's worth of the jump (about 0.1° at 1 kHz) each.
    auto tumble = yeisim::MakeKeyframeMotion({
        {0.0, {}},
        {0.5, AxisAngle({0, 1, 0}, 1.0)},
        {1.0, Multiply(AxisAngle({1, 0, 0}, 0.6), AxisAngle({0, 1, 0}, 1.0))},
        {1.5, Multiply(AxisAngle({0, 0, 1}, -0.8), AxisAngle({1, 0, 0}, 0.6))},
    });
    auto yaw = yeisim::MakeConstantYawMotion(90.0);
    const struct {
        const yeisim::MotionScript* motion;
        float toleranceDeg;
    } motions[] = {{yaw.get(), 0.05f}, {tumble.get(), 0.5f}};
    for (int32_t filter : {kFilterMadgwick, kFilterMahony}) {
        for (const auto& m : motions) {
            SCOPED_TRACE(filter);
            ImuPipeline p;
            p.tuning.filter = filter;
            p.tuning.useMagnetometer = false;
            const Errors e = Track(p, *m.motion, {}, 2.0, 0.0);
            EXPECT_LT(e.worstDeg, m.toleranceDeg);
            EXPECT_GT(Degrees(AngleBetween(p.rings.orientation[p.rings.Newest()], Quat{})), 10.0f);  // it did turn
        }
    }
}

yeisim::SensorNoise NoisyBiasedSensor(Vec3d gyroBias) {
    yeisim::SensorNoise noise;
    noise.gyroBias = gyroBias;
    noise.gyroSigma = 0.005;
    noise.accelSigma = 0.005;
    noise.magnSigma = 0.002;
    return noise;
}

ImuPipeline CorrectedFilter(int32_t filter, float twoKi = 0.0f) {
    ImuPipeline p;
    p.tuning.filter = filter;
    p.tuning.useMagnetometer = true;
    p.tuning.madgwickGain = 0.2f;  // the default settings' gains
    p.tuning.mahonyTwoKp = 1.0f;
    p.tuning.mahonyTwoKi = twoKi;
    return p;
}

// Held at 25° pitch, 10° roll and 60° yaw while the filter starts level and facing forward.
std::unique_ptr<yeisim::MotionScript> HeldTilted() {
    constexpr double kDegToRad = kDegToRadOf<double>;
    return yeisim::MakeKeyframeMotion({{0.0, Multiply(AxisAngle({0, 1, 0}, 60.0 * kDegToRad),
                                                         Multiply(AxisAngle({1, 0, 0}, 25.0 * kDegToRad),
                                                                     AxisAngle({0, 0, 1}, 10.0 * kDegToRad)))}});
}

TEST(ImuFilterConvergence, AccelerometerAndMagnetometerPullAWrongStartToTheTruth) {
    // An ideal sensor: after the 1000-sample warm-up and 3 s at the configured gains every
    // filter sits on the true orientation within 0.1° (Madgwick's normalized step chatters by
    // about beta × dt ≈ 0.01° around it).
    auto held = HeldTilted();
    for (auto p : {CorrectedFilter(kFilterMadgwick), CorrectedFilter(kFilterMahony),
                   CorrectedFilter(kFilterMahony, 0.1f)}) {
        SCOPED_TRACE(p.tuning.filter);
        const Errors e = Track(p, *held, {}, 5.0, 4.0);
        EXPECT_LT(e.worstDeg, 0.1f);
    }
}

TEST(ImuFilterConvergence, TheWarmUpPullsAWrongStartInWithoutSwingingPastTheTruth) {
    // The warm-up's gains (1000, falling by 1 per sample) ask for more correction than one
    // sample can take: a step of beta × dt swung the estimate round by up to a half turn on every
    // sample for most of the warm-up (4 s at 250 Hz). Bounded, every filter is on the truth
    // within half a second, at either rate, and stays there through the warm-up.
    auto held = HeldTilted();
    for (uint32_t periodUs : {1000u, 4000u}) {
        for (int32_t filter : {kFilterMadgwick, kFilterMahony}) {
            SCOPED_TRACE(testing::Message() << "filter " << filter << ", " << periodUs << " us");
            ImuPipeline p = CorrectedFilter(filter);
            const Errors e = Track(p, *held, {}, 1000 * periodUs * 1e-6, 0.5, periodUs);
            EXPECT_LT(e.worstDeg, 0.5f);
        }
    }
}

TEST(ImuFilterConvergence, CorrectionBoundsTheDriftOfABiasedNoisyGyroscope) {
    // A gyroscope bias of 0.01 rad/s on every axis and white noise on all sensors, held still and
    // turning at 45°/s; the gyroscope alone would drift by 3° within 5 s. Bounds once settled:
    // Madgwick (beta 0.2) 0.5° (an earth-field reference of half the field, as in the widely
    // copied C form, weakens the field's pull and exceeds it); Mahony with twoKp 1 alone keeps a
    // steady error of about bias / (gain × projection), ≈2.3° here, bound 3°.
    auto held = HeldTilted();
    auto yaw = yeisim::MakeConstantYawMotion(45.0);
    const yeisim::SensorNoise noise = NoisyBiasedSensor({0.01, 0.01, 0.01});
    const struct {
        int32_t filter;
        float boundDeg;
    } filters[] = {{kFilterMadgwick, 0.5f}, {kFilterMahony, 3.0f}};
    for (const yeisim::MotionScript* motion : {held.get(), yaw.get()}) {
        for (const auto& f : filters) {
            SCOPED_TRACE(f.filter);
            ImuPipeline p = CorrectedFilter(f.filter);
            const Errors e = Track(p, *motion, noise, 6.0, 3.0);
            EXPECT_LT(e.worstDeg, f.boundDeg);
        }
    }
    // Mahony's integral term learns the bias: the error falls below 0.5°.
    ImuPipeline p = CorrectedFilter(kFilterMahony, 0.5f);
    const Errors e = Track(p, *held, noise, 20.0, 15.0);
    EXPECT_LT(e.worstDeg, 0.5f);
}

}  // namespace
}  // namespace qarnix::imu
