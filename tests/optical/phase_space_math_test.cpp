// The PhaseSpace pose arithmetic: the record-to-pose turn, the low-pass filter and
// the rates over a history, with hand-computed expectations.
#include <gtest/gtest.h>

#include <cmath>

#include "tracking/optical/phase_space_math.h"

namespace qarnix::phasespace {
namespace {

// Absolute tolerance used both for quaternion components and for positions in millimetres.
constexpr float kTolerance = 1e-4f;

// Builds the quaternion for a turn of the given degrees about Y. The half angle is degrees·π/360;
// for 90° that gives y = w ≈ 0.7071.
Quat Yaw(float degrees) {
    float half = degrees * 3.14159265f / 360.0f;
    return {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

// Compares component by component after matching signs. The sign is flipped when the dot product
// is negative, so a result of -q still passes against q.
void ExpectQuat(const Quat& actual, const Quat& expected) {
    // q and -q are the same rotation.
    float sign = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x, sign * expected.x, kTolerance);
    EXPECT_NEAR(actual.y, sign * expected.y, kTolerance);
    EXPECT_NEAR(actual.z, sign * expected.z, kTolerance);
    EXPECT_NEAR(actual.w, sign * expected.w, kTolerance);
}

// Fills only the timestamp, the orientation (stored x, y, z, w) and the position. The rate fields
// keep their defaults, so ComputeRates is the only thing that sets them.
PoseSample Sample(uint64_t timestamp, const Quat& q, float x = 0, float y = 0, float z = 0) {
    PoseSample s;
    s.timestamp = timestamp;
    s.orientation[0] = q.x;
    s.orientation[1] = q.y;
    s.orientation[2] = q.z;
    s.orientation[3] = q.w;
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    return s;
}

// Runs the sample through CopySampleToPose to get the raw pose that LowPassFilter then edits in
// place.
Pose PoseOf(const PoseSample& s) {
    Pose p;
    CopySampleToPose(s, p);
    return p;
}

// The position cases trace as: record (10, 20, 30) with origin (1, 2, 3) has x and z negated by
// the half turn and then loses the origin, giving (-10-1, 20-2, -30-3) = (-11, 18, -33).
TEST(PhaseSpaceMath, RecordsAreTurnedHalfwayAboutYAndMovedByTheOrigin) {
    struct Case {
        float recordYawDeg;
        float expectedYawDeg;
    };
    // Each expected yaw is the record yaw plus 180°, wrapped. For example -90 + 180 = 90, and 180
    // + 180 = 360, which is the same rotation as 0.
    const Case cases[] = {{0, 180}, {90, 270}, {-90, 90}, {180, 0}};
    const float origin[3] = {1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordYawDeg);
        OWL::Rigid r;
        r.time = 77;
        r.pose[0] = 10;
        r.pose[1] = 20;
        r.pose[2] = 30;
        Quat q = Yaw(c.recordYawDeg);
        // The record's order differs from the pose's x, y, z, w order, so a mix-up between the two
        // would show up as a wrong expected yaw.
        r.pose[3] = q.w;  // the record holds w, x, y, z
        r.pose[4] = q.x;
        r.pose[5] = q.y;
        r.pose[6] = q.z;
        Pose p = RigidToPose(r, origin);
        EXPECT_NEAR(p.position[0], -11.0f, kTolerance);
        EXPECT_NEAR(p.position[1], 18.0f, kTolerance);
        EXPECT_NEAR(p.position[2], -33.0f, kTolerance);
        ExpectQuat(PoseOrientation(p), Yaw(c.expectedYawDeg));
        EXPECT_EQ(p.timestamp, 77u);
        // A pose made from a single record has no history, so its rates stay zero.
        EXPECT_EQ(p.velocity[0], 0.0f);
    }
}

// The filter compares the squared distance between the raw and previous positions with the
// threshold, and lets the raw position through only when it is strictly greater.
TEST(PhaseSpaceMath, PositionMovesOnlyBeyondTheSquaredThreshold) {
    struct Case {
        float threshold;
        float raw[3];
        bool moves;
    };
    const Case cases[] = {
        {2.0f, {1, 1, 0}, false},   // squared distance 2 is not beyond 2
        {1.9f, {1, 1, 0}, true},
        {0.0f, {0.01f, 0, 0}, true},  // a zero threshold lets every change pass
        {0.0f, {0, 0, 0}, false},
        {100.0f, {-6, 8, 0}, false},  // 100, not 10: the distance is squared
        {99.0f, {-6, 8, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        Pose previous;
        // The default previous pose sits at the origin, so a held position shows up as all zeros
        // in the check below.
        std::deque<PoseSample> history = {Sample(10, Quat{}, c.raw[0], c.raw[1], c.raw[2])};
        Pose pose = PoseOf(history.back());
        // The settings fields in order are: position threshold, orientation easing factor,
        // orientation threshold. This test uses only the first.
        LowPassFilter(previous, history, LowPassSettings{c.threshold, 0.0f, 0.0f}, pose);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pose.position[i], c.moves ? c.raw[i] : 0.0f);
    }
}

TEST(PhaseSpaceMath, OrientationIsEasedTowardsTheSamples) {
    struct Case {
        const char* what;
        uint64_t previousTime;
        uint64_t rawTime;
        LowPassSettings settings;
        float expectedYawDeg;
    };
    // The expectations fit a step fraction of factor × elapsed ms / 1000, capped at 1. For
    // example, factor 0.5 over 500 ms gives 0.25 of the way from 0° to 90°, which is 22.5°. A
    // factor of 0, or a raw time earlier than the previous one, takes the whole step. Zero elapsed
    // time takes none.
    const Case cases[] = {
        {"factor 0 passes the raw orientation", 0, 500, {0, 0.0f, 0}, 90},
        {"half a second at factor 1 goes halfway", 0, 500, {0, 1.0f, 0}, 45},
        {"factor 0.5 a quarter of the way", 0, 500, {0, 0.5f, 0}, 22.5f},
        {"the step is at most the whole way", 0, 5000, {0, 1.0f, 0}, 90},
        {"older data counts as the whole way", 600, 500, {0, 1.0f, 0}, 90},
        {"no time, no change", 500, 500, {0, 1.0f, 0}, 0},
        {"a change below the threshold is held", 0, 500, {0, 1.0f, 1e9f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pose previous;
        previous.timestamp = c.previousTime;
        // The previous pose is left at its default orientation, which the "no time" case shows is
        // yaw 0.
        std::deque<PoseSample> history = {Sample(c.rawTime, Yaw(90))};
        Pose pose = PoseOf(history.back());
        LowPassFilter(previous, history, c.settings, pose);
        ExpectQuat(PoseOrientation(pose), Yaw(c.expectedYawDeg));
    }
}

// Both quaternions are turns about X, built the same way as Yaw. The cases show that 170° against
// 0 reads as 10°, and -170° against 170° reads as 20° rather than 340°.
TEST(PhaseSpaceMath, EulerDifferencesFoldAsTheFilterMeasuresThem) {
    struct Case {
        float a, b, expected;
    };
    const Case cases[] = {{10, 0, 10}, {170, 0, 10}, {90, 0, 90}, {-170, 170, 20}};
    for (const Case& c : cases) {
        Vec3 d = EulerDifferenceDeg(Quat{std::sin(c.a * 3.14159265f / 360), 0, 0, std::cos(c.a * 3.14159265f / 360)},
                                    Quat{std::sin(c.b * 3.14159265f / 360), 0, 0, std::cos(c.b * 3.14159265f / 360)});
        EXPECT_NEAR(d.x, c.expected, 1e-2f) << c.a << " vs " << c.b;
    }
}

// The flipped case is the same 90° turn with every sign negated. Slerp must still land on 45°, not
// on the long way round. Equal inputs must give back that same rotation for any t.
TEST(PhaseSpaceMath, SlerpTakesTheShorterWay) {
    ExpectQuat(Slerp(Yaw(0), Yaw(90), 0.5f), Yaw(45));
    Quat flipped = Yaw(90);
    flipped = {-flipped.x, -flipped.y, -flipped.z, -flipped.w};
    ExpectQuat(Slerp(Yaw(0), flipped, 0.5f), Yaw(45));
    ExpectQuat(Slerp(Yaw(30), Yaw(30), 0.25f), Yaw(30));
}

// Timestamps 0, 10, 30, 30 paired with x positions 0, 10, 50, 60 feed the numbers checked below.
// The angular rate is 40° about Y, turned to radians, per 20 ms.
TEST(PhaseSpaceMath, RatesOverTheHistory) {
    std::deque<PoseSample> h = {Sample(0, Quat{}, 0), Sample(10, Quat{}, 10), Sample(30, Yaw(40), 50),
                                Sample(30, Quat{}, 60)};
    ComputeRates(h);
    EXPECT_FLOAT_EQ(h[1].velocity[0], 1.0f);     // 10 mm in 10 ms
    EXPECT_FLOAT_EQ(h[2].velocity[0], 2.0f);     // 40 mm in 20 ms
    EXPECT_NEAR(h[2].angularVelocity[1], 40 * 3.14159265f / 180 / 20, 1e-6f);
    // The time for an acceleration is the difference of the half intervals, not the full interval
    // between samples.
    EXPECT_FLOAT_EQ(h[2].acceleration[0], 0.2f); // (2 - 1) / (20/2 - 10/2)
    // No time passed: the rates of the sample before are kept.
    EXPECT_FLOAT_EQ(h[3].velocity[0], 2.0f);
    EXPECT_FLOAT_EQ(h[3].acceleration[0], 0.2f);
    // The first sample has no predecessor, so its rates stay at their defaults.
    EXPECT_EQ(h[0].velocity[0], 0.0f);
    // Evenly spaced samples leave no time for an acceleration.
    std::deque<PoseSample> even = {Sample(0, Quat{}, 0), Sample(10, Quat{}, 10), Sample(20, Quat{}, 30)};
    ComputeRates(even);
    // The intervals are 10 ms and 10 ms, so the half-interval difference is 10/2 - 10/2 = 0. The
    // acceleration is left at 0 instead of being divided by zero.
    EXPECT_FLOAT_EQ(even[2].velocity[0], 2.0f);
    EXPECT_EQ(even[2].acceleration[0], 0.0f);
}

// Rates computed from the first new sample onward must equal a full recomputation bit for bit
// (ASSERT_EQ, not NEAR). This holds even while old samples fall off the front.
TEST(PhaseSpaceMath, RatesOfTheNewSamplesAloneMatchAFullPass) {
    // A rolling history of 16 fed one or two samples at a time, with repeated times.
    std::deque<PoseSample> incremental, full;
    uint64_t time = 100;
    for (int step = 0; step < 60; ++step) {
        // Every third step adds two samples, so the incremental start index is sometimes two back
        // from the end.
        int added = step % 3 == 0 ? 2 : 1;
        for (int a = 0; a < added; ++a) {
            // (step·7 + a) % 4 gives 0 to 3, so a 0 repeats the previous timestamp and exercises
            // the no-time rule.
            time += uint64_t((step * 7 + a) % 4);  // sometimes no time passes
            PoseSample s = Sample(time, Yaw(float(step * 11 % 170)), float(step * step % 97), float(step % 5), 0);
            for (auto* h : {&incremental, &full}) {
                if (h->size() == 16) h->pop_front();
                h->push_back(s);
            }
        }
        // The start index is the first sample just pushed; the earlier samples already carry their
        // rates from the previous round.
        ComputeRates(incremental, incremental.size() - size_t(added));
        ComputeRates(full);
        for (size_t i = 0; i < full.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(incremental[i].velocity[k], full[i].velocity[k]) << step << " " << i;
                ASSERT_EQ(incremental[i].acceleration[k], full[i].acceleration[k]) << step << " " << i;
                ASSERT_EQ(incremental[i].angularVelocity[k], full[i].angularVelocity[k]) << step << " " << i;
                ASSERT_EQ(incremental[i].angularAcceleration[k], full[i].angularAcceleration[k]) << step << " " << i;
            }
        }
    }
}

}  // namespace
}  // namespace qarnix::phasespace
