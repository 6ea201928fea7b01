// Madgwick's filter written from the derivation in his report: the gradient is Jᵀf for the
// gravity objective and the earth-field objective with reference b = (bx, 0, bz), where the
// expressions use 2bx and 2bz (the often copied C code stores bx in a variable named _2bx).
#include "tracking/imu/madgwick.h"

#include <algorithm>
#include <cmath>

namespace qarnix::imu {

namespace {

// The normalized gradient step has the length beta × dt however close the estimate already is.
// A gain far above the gyroscope's error rate (the warm-up starts at 1000) would then overshoot
// by up to a half turn every sample; a step of a quarter of the objective's residual (about the
// angle still to correct) removes much of the error and never overshoots it.
constexpr float kMaxStepPerResidual = 0.25f;

float BoundedGain(float beta, float residual, float dt) {
    return dt > 0.0f ? std::min(beta, kMaxStepPerResidual * residual / dt) : beta;
}

}  // namespace

void MadgwickUpdate(Quat& q, Vec3 g, Vec3 a, Vec3 m, float beta, float dt) {
    const float q0 = q.w, q1 = q.x, q2 = q.y, q3 = q.z;

    // Rate of change of the quaternion from the gyroscope: ½ q ⊗ (0, g).
    float qDot0 = 0.5f * (-q1 * g.x - q2 * g.y - q3 * g.z);
    float qDot1 = 0.5f * (q0 * g.x + q2 * g.z - q3 * g.y);
    float qDot2 = 0.5f * (q0 * g.y - q1 * g.z + q3 * g.x);
    float qDot3 = 0.5f * (q0 * g.z + q1 * g.y - q2 * g.x);

    if (!IsZero(a)) {
        a = Normalize(a);

        // Gravity objective: earth z seen in the sensor frame minus the measurement.
        const float f1 = 2.0f * (q1 * q3 - q0 * q2) - a.x;
        const float f2 = 2.0f * (q0 * q1 + q2 * q3) - a.y;
        const float f3 = 2.0f * (0.5f - q1 * q1 - q2 * q2) - a.z;
        float s0 = -2.0f * q2 * f1 + 2.0f * q1 * f2;
        float s1 = 2.0f * q3 * f1 + 2.0f * q0 * f2 - 4.0f * q1 * f3;
        float s2 = -2.0f * q0 * f1 + 2.0f * q3 * f2 - 4.0f * q2 * f3;
        float s3 = 2.0f * q1 * f1 + 2.0f * q2 * f2;
        float residual = f1 * f1 + f2 * f2 + f3 * f3;  // squared until it is used

        if (!IsZero(m)) {
            m = Normalize(m);

            // h = q ⊗ m ⊗ q*: the measured field in the earth frame.
            const float q00 = q0 * q0, q11 = q1 * q1, q22 = q2 * q2, q33 = q3 * q3;
            const float hx = m.x * (q00 + q11 - q22 - q33) + 2.0f * m.y * (q1 * q2 - q0 * q3) +
                             2.0f * m.z * (q1 * q3 + q0 * q2);
            const float hy = 2.0f * m.x * (q1 * q2 + q0 * q3) + m.y * (q00 - q11 + q22 - q33) +
                             2.0f * m.z * (q2 * q3 - q0 * q1);
            const float hz = 2.0f * m.x * (q1 * q3 - q0 * q2) + 2.0f * m.y * (q2 * q3 + q0 * q1) +
                             m.z * (q00 - q11 - q22 + q33);
            const float _2bx = 2.0f * std::sqrt(hx * hx + hy * hy);
            const float _2bz = 2.0f * hz;
            const float _4bx = 2.0f * _2bx;
            const float _4bz = 2.0f * _2bz;

            // Earth-field objective: b seen in the sensor frame minus the measurement.
            const float f4 = _2bx * (0.5f - q22 - q33) + _2bz * (q1 * q3 - q0 * q2) - m.x;
            const float f5 = _2bx * (q1 * q2 - q0 * q3) + _2bz * (q0 * q1 + q2 * q3) - m.y;
            const float f6 = _2bx * (q0 * q2 + q1 * q3) + _2bz * (0.5f - q11 - q22) - m.z;
            s0 += -_2bz * q2 * f4 + (-_2bx * q3 + _2bz * q1) * f5 + _2bx * q2 * f6;
            s1 += _2bz * q3 * f4 + (_2bx * q2 + _2bz * q0) * f5 + (_2bx * q3 - _4bz * q1) * f6;
            s2 += (-_4bx * q2 - _2bz * q0) * f4 + (_2bx * q1 + _2bz * q3) * f5 + (_2bx * q0 - _4bz * q2) * f6;
            s3 += (-_4bx * q3 + _2bz * q1) * f4 + (-_2bx * q0 + _2bz * q2) * f5 + _2bx * q1 * f6;
            residual += f4 * f4 + f5 * f5 + f6 * f6;
        }

        residual = std::sqrt(residual);
        const float sNorm = std::sqrt(s0 * s0 + s1 * s1 + s2 * s2 + s3 * s3);
        if (sNorm > 0.0f) {
            const float k = BoundedGain(beta, residual, dt) / sNorm;
            qDot0 -= k * s0;
            qDot1 -= k * s1;
            qDot2 -= k * s2;
            qDot3 -= k * s3;
        }
    }

    q = Normalize(Quat{q1 + qDot1 * dt, q2 + qDot2 * dt, q3 + qDot3 * dt, q0 + qDot0 * dt});
}

}  // namespace qarnix::imu
