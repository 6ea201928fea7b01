// One Madgwick step against its derivation: the correction must be the normalized gradient of
// the objective ½|Rᵀẑ − â|² + ½|Rᵀb − m̂|², with b = (|h_xy|, 0, h_z) the measured field in
// the earth frame, taken here by finite differences of the rotation matrix written out.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tracking/imu/madgwick.h"
#include "tracking/imu/mahony.h"

namespace qarnix::imu {
namespace {

using D4 = std::array<double, 4>;  // w, x, y, z
using D3 = std::array<double, 3>;

// Rᵀ v with R the rotation matrix of q (sensor to earth), polynomial in q.
D3 TransposeRotate(const D4& q, const D3& v) {
    // The matrix is the usual one for a unit quaternion, kept as a polynomial so that it can also
    // be evaluated at the slightly non-unit points the finite differences step to; that polynomial
    // is what the Madgwick gradient is derived from.
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    // Each component dots v with a column of r rather than a row, which gives Rᵀv without building
    // the transpose.
    return {r[0][0] * v[0] + r[1][0] * v[1] + r[2][0] * v[2], r[0][1] * v[0] + r[1][1] * v[1] + r[2][1] * v[2],
            r[0][2] * v[0] + r[1][2] * v[1] + r[2][2] * v[2]};
}

D3 Rotate(const D4& q, const D3& v) {  // R v
    // For a unit quaternion the conjugate is the inverse rotation, whose matrix is Rᵀ, so Rᵀ of
    // the conjugate is R itself.
    const D4 c{q[0], -q[1], -q[2], -q[3]};
    return TransposeRotate(c, v);
}

D3 Unit(D3 v) {
    // Brings the raw accelerometer and magnetometer readings to unit length, since the objective
    // compares them with the unit vectors ẑ and b.
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

double Objective(const D4& q, const D3& a, const D3& m, const D3& b) {
    double e = 0.0;
    // Gravity, ẑ in the earth frame, as the sensor would see it at q.
    const D3 g = TransposeRotate(q, {0, 0, 1});
    const D3 f = TransposeRotate(q, b);
    // Half the squared length of both residuals: predicted gravity against a and predicted field
    // against m.
    for (int i = 0; i < 3; ++i) e += 0.5 * ((g[i] - a[i]) * (g[i] - a[i]) + (f[i] - m[i]) * (f[i] - m[i]));
    return e;
}

TEST(MadgwickUpdate, StepIsTheNormalizedGradientOfItsObjective) {
    struct Case {
        D4 q;
        D3 gyro, accel, magn;
    } cases[] = {
        {{0.9, 0.2, -0.3, 0.25}, {0.3, -0.2, 0.5}, {0.1, 0.2, 0.95}, {0.3, 0.1, -0.4}},
        {{0.5, 0.5, 0.5, 0.5}, {0.0, 0.0, 0.0}, {-0.4, 0.8, 0.3}, {0.6, -0.2, 0.1}},
        {{0.1, -0.7, 0.1, 0.7}, {1.0, 2.0, -1.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
    };
    // beta × dt = 0.005 is the length of the normalized correction added in one step.
    const double beta = 0.5, dt = 0.01;
    for (const auto& c : cases) {
        double n = 0;
        for (double v : c.q) n += v * v;
        D4 q;
        // The case quaternions are not unit length, so they are normalized first, as the filter
        // assumes.
        for (int i = 0; i < 4; ++i) q[i] = c.q[i] / std::sqrt(n);
        const D3 a = Unit(c.accel), m = Unit(c.magn);
        const D3 h = Rotate(q, m);
        // The measured field is turned into the earth frame and its horizontal part folded onto x:
        // h = (0.6, 0.8, −0.2) gives b = (1.0, 0, −0.2).
        const D3 b{std::sqrt(h[0] * h[0] + h[1] * h[1]), 0.0, h[2]};

        D4 grad;
        // A central difference in double precision, whose error shrinks with the square of the
        // step, is far below the 2e-6 tolerance.
        constexpr double kStep = 1e-7;
        for (int i = 0; i < 4; ++i) {
            D4 up = q, down = q;
            up[i] += kStep;
            down[i] -= kStep;
            grad[i] = (Objective(up, a, m, b) - Objective(down, a, m, b)) / (2 * kStep);
        }
        // Dividing by this norm makes the correction's length beta whatever the size of the error.
        const double gn = std::sqrt(grad[0] * grad[0] + grad[1] * grad[1] + grad[2] * grad[2] + grad[3] * grad[3]);
        const double w = q[0], x = q[1], y = q[2], z = q[3];
        const D3& g = c.gyro;
        // An Euler step of dt on ½ q ⊗ (0, gyro) minus the normalized gradient, in w, x, y, z
        // order.
        D4 next{w + dt * (0.5 * (-x * g[0] - y * g[1] - z * g[2]) - beta * grad[0] / gn),
                x + dt * (0.5 * (w * g[0] + y * g[2] - z * g[1]) - beta * grad[1] / gn),
                y + dt * (0.5 * (w * g[1] - x * g[2] + z * g[0]) - beta * grad[2] / gn),
                z + dt * (0.5 * (w * g[2] + x * g[1] - y * g[0]) - beta * grad[3] / gn)};
        // The Euler step leaves the unit sphere, so the expected result is renormalized before the
        // comparison.
        const double nn = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2] + next[3] * next[3]);

        // Quat takes x, y, z, w, unlike the w-first D4.
        Quat actual{float(x), float(y), float(z), float(w)};
        MadgwickUpdate(actual, {float(g[0]), float(g[1]), float(g[2])},
                       {float(c.accel[0]), float(c.accel[1]), float(c.accel[2])},
                       {float(c.magn[0]), float(c.magn[1]), float(c.magn[2])}, float(beta), float(dt));
        // The tolerance allows for the float arithmetic of MadgwickUpdate.
        EXPECT_NEAR(actual.w, next[0] / nn, 2e-6);
        EXPECT_NEAR(actual.x, next[1] / nn, 2e-6);
        EXPECT_NEAR(actual.y, next[2] / nn, 2e-6);
        EXPECT_NEAR(actual.z, next[3] / nn, 2e-6);
    }
}

TEST(FilterUpdates, ZeroAccelerometerIntegratesTheGyroscopeAlone) {
    const Vec3 g{0.0f, 0.0f, 1.0f};
    Quat madgwick;
    // Gains of 10 and a step of 0.5 s are large enough that any correction would show in the
    // result.
    MadgwickUpdate(madgwick, g, {}, {1, 0, 0}, 10.0f, 0.5f);
    MahonyState mahony;
    // A stored integral of 1 on every axis would also turn the result if it were applied, so
    // matching pure integration shows that it is not.
    mahony.integralFB = {1.0f, 1.0f, 1.0f};
    MahonyUpdate(mahony, g, {}, {1, 0, 0}, 10.0f, 10.0f, 0.5f);
    // q + ½ q ⊗ (0, 0, 0, 1) × 0.5 = (0, 0, 0.25, 1), normalized.
    const float n = std::sqrt(1.0f + 0.0625f);
    for (const Quat& q : {madgwick, mahony.q}) {
        EXPECT_NEAR(q.z, 0.25f / n, 1e-6f);
        EXPECT_NEAR(q.w, 1.0f / n, 1e-6f);
    }
}

TEST(FilterUpdates, MahonyIntegralTermIsClearedWhileItIsOff) {
    MahonyState s;
    s.integralFB = {0.5f, 0.5f, 0.5f};
    // With twoKi zero the stored integral is cleared, even though the accelerometer reading is off
    // ẑ and gives a nonzero error.
    MahonyUpdate(s, {}, {0.3f, 0.9f, 0.1f}, {}, 1.0f, 0.0f, 0.001f);
    EXPECT_TRUE(IsZero(s.integralFB));
    // With twoKi 2 the same error accumulates into the integral.
    MahonyUpdate(s, {}, {0.3f, 0.9f, 0.1f}, {}, 1.0f, 2.0f, 0.001f);
    EXPECT_FALSE(IsZero(s.integralFB));
}

}  // namespace
}  // namespace qarnix::imu
