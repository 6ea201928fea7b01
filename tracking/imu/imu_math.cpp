// Out-of-line quaternion helpers of the inertial pipeline.
#include "tracking/imu/imu_math.h"


namespace qarnix::imu {

// Nearly parallel quaternions: sin θ would vanish, interpolate linearly.
static constexpr float kSlerpLinearThreshold = 0.9999999f;

Quat Slerp(const Quat& a, const Quat& b, float t) {
    float d = Dot(a, b);
    float wa, wb;
    if (std::fabs(d) >= kSlerpLinearThreshold) {
        wa = 1.0f - t;
        wb = t;
    } else {
        float theta = std::acos(std::fabs(d));
        float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    if (d < 0.0f) wb = -wb;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

float AngleBetween(const Quat& a, const Quat& b) {
    // The relative rotation a* ⊗ b in double precision; atan2 stays accurate for small angles
    // where acos of the dot product would not.
    const double ax = -a.x, ay = -a.y, az = -a.z, aw = a.w;
    const double x = aw * b.x + ax * b.w + ay * b.z - az * b.y;
    const double y = aw * b.y - ax * b.z + ay * b.w + az * b.x;
    const double z = aw * b.z + ax * b.y - ay * b.x + az * b.w;
    const double w = aw * b.w - ax * b.x - ay * b.y - az * b.z;
    return float(2.0 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w)));
}

}  // namespace qarnix::imu
