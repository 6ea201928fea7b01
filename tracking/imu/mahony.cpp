// Mahony's filter: the error is the cross product of the measured and the estimated directions
// of gravity and of the earth field; a PI controller feeds it back into the gyroscope rate.
#include "tracking/imu/mahony.h"

#include <algorithm>
#include <cmath>

namespace qarnix::imu {

namespace {

// The proportional term turns the estimate by about twoKp × dt times the error each sample; a
// gain far above the sensor's rate (the warm-up starts at 1000) would overshoot and swing the
// estimate round. It is held to correcting at most half the error per sample.
constexpr float kMaxCorrectionPerSample = 0.5f;

}  // namespace

void MahonyUpdate(MahonyState& state, Vec3 g, Vec3 a, Vec3 m, float twoKp, float twoKi, float dt) {
    const float q0 = state.q.w, q1 = state.q.x, q2 = state.q.y, q3 = state.q.z;

    if (!IsZero(a)) {
        a = Normalize(a);

        // Half the estimated gravity direction in the sensor frame.
        const Vec3 halfV{q1 * q3 - q0 * q2, q0 * q1 + q2 * q3, q0 * q0 - 0.5f + q3 * q3};
        Vec3 halfE = Cross(a, halfV);

        if (!IsZero(m)) {
            m = Normalize(m);
            const float q11 = q1 * q1, q22 = q2 * q2, q33 = q3 * q3;
            // Measured field in the earth frame, then the reference (bx, 0, bz).
            const float hx = 2.0f * (m.x * (0.5f - q22 - q33) + m.y * (q1 * q2 - q0 * q3) + m.z * (q1 * q3 + q0 * q2));
            const float hy = 2.0f * (m.x * (q1 * q2 + q0 * q3) + m.y * (0.5f - q11 - q33) + m.z * (q2 * q3 - q0 * q1));
            const float bx = std::sqrt(hx * hx + hy * hy);
            const float bz = 2.0f * (m.x * (q1 * q3 - q0 * q2) + m.y * (q2 * q3 + q0 * q1) + m.z * (0.5f - q11 - q22));
            // Half the estimated field direction in the sensor frame.
            const Vec3 halfW{bx * (0.5f - q22 - q33) + bz * (q1 * q3 - q0 * q2),
                             bx * (q1 * q2 - q0 * q3) + bz * (q0 * q1 + q2 * q3),
                             bx * (q0 * q2 + q1 * q3) + bz * (0.5f - q11 - q22)};
            halfE = halfE + Cross(m, halfW);
        }

        if (twoKi > 0.0f) {
            state.integralFB = state.integralFB + halfE * (twoKi * dt);
            g = g + state.integralFB;
        } else {
            state.integralFB = Vec3{};  // no integral windup while it is off
        }
        if (dt > 0.0f) twoKp = std::min(twoKp, kMaxCorrectionPerSample / dt);
        g = g + halfE * twoKp;
    }

    // q ← q + ½ q ⊗ (0, g) dt.
    g = g * (0.5f * dt);
    state.q = Normalize(Quat{q1 + (q0 * g.x + q2 * g.z - q3 * g.y),
                             q2 + (q0 * g.y - q1 * g.z + q3 * g.x),
                             q3 + (q0 * g.z + q1 * g.y - q2 * g.x),
                             q0 + (-q1 * g.x - q2 * g.y - q3 * g.z)});
}

}  // namespace qarnix::imu
