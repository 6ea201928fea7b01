// The inertial sample pipeline: mounting rotation, dead bands, centre-of-mass compensation,
// the filters with their warm-up, yaw correction, on-board filter low-pass and the rings.
#include "tracking/imu/imu_pipeline.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "tracking/imu/madgwick.h"

namespace qarnix::imu {

namespace {

// The order MountingRotation copies in when the given one is invalid; only its three letters are
// copied, so the local buffer's fourth byte stays zero.
constexpr const char* kDefaultOffsetOrder = "xyz";
// Dividing by standard gravity in mm/s² puts the centre-of-mass terms, built from a distance in
// millimetres, into units of g, the same units in which the accelerometer's y axis reads 1.0 at
// rest.
constexpr float kStandardGravityMmPerS2 = 9806.65f;
// Turns the microsecond difference of two sample timestamps into the filter's dt in seconds, e.g.
// 5000 µs gives 0.005.
constexpr float kMicrosecondsPerSecond = 1'000'000.0f;
// Its length is √2; ReferenceField divides the rotated vector by its length, so only the direction
// reaches the filters.
constexpr Vec3d kReferenceField{1.0, -1.0, 0.0};  // earth field that stands in for the magnetometer
constexpr Vec3 kUnitField{1.0f, 0.0f, 0.0f};
constexpr float kYawCorrectionScale = 0.01f;  // a correction turns the filter by 1/100 of it per request

// The comparison is exact, so a reference that is identity only up to rounding still takes the
// reference-field path in ProcessImuSample.
bool IsIdentity(const Quat& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f; }

// Inside the band the reading is replaced, and only outside it is the bias subtracted: with bias
// 0.02 and factor 1.5 the band is 0.03, so 0.02 gives `inside` and 0.05 gives 0.03. A value
// exactly on the band edge passes through, because the comparison is strict.
float DeadBand(float value, float bias, float factor, float inside) {
    return std::fabs(bias * factor) > std::fabs(value) ? inside : value - bias;
}

}  // namespace

// Each axis is multiplied on the left in turn, so the order "xyz" yields qz·qy·qx, with the x
// rotation applied first. Null, length other than three, or any letter outside x..z makes the
// order invalid.
Quat MountingRotation(Vec3 offsetsDeg, const char* order, bool* orderValid) {
    char axes[4] = {};
    bool valid = order != nullptr && std::strlen(order) == 3;
    if (valid) {
        for (int i = 0; i < 3; ++i) {
            // The cast to unsigned char keeps tolower defined for characters with the high bit
            // set.
            axes[i] = char(std::tolower(static_cast<unsigned char>(order[i])));
            if (axes[i] < 'x' || axes[i] > 'z') valid = false;
        }
    }
    if (!valid) std::memcpy(axes, kDefaultOffsetOrder, 3);
    if (orderValid) *orderValid = valid;

    const Quat qx = AxisAngle({1.0f, 0.0f, 0.0f}, offsetsDeg.x * kDegToRad);
    const Quat qy = AxisAngle({0.0f, 1.0f, 0.0f}, offsetsDeg.y * kDegToRad);
    const Quat qz = AxisAngle({0.0f, 0.0f, 1.0f}, offsetsDeg.z * kDegToRad);
    Quat q;
    for (int i = 0; i < 3; ++i) {
        const Quat& axis = axes[i] == 'x' ? qx : axes[i] == 'y' ? qy : qz;
        q = Multiply(axis, q);
    }
    return q;
}

Vec3 GyroDeadBand(Vec3 g, Vec3 bias, float factor) {
    return {DeadBand(g.x, bias.x, factor, 0.0f), DeadBand(g.y, bias.y, factor, 0.0f),
            DeadBand(g.z, bias.z, factor, 0.0f)};
}

Vec3 AccelDeadBand(Vec3 a, Vec3 bias, float factor) {
    // At rest y carries gravity: inside its band it reads one g.
    return {DeadBand(a.x, bias.x, factor, 0.0f), DeadBand(a.y, bias.y, factor, 1.0f),
            DeadBand(a.z, bias.z, factor, 0.0f)};
}

Vec3 ReferenceField(const Quat& r) {
    // The inverse scaled to unit length, in double precision: the rotation q v q⁻¹ does not
    // depend on the scale of q, but Rotate holds for unit quaternions only, and a reference
    // from an interpolation need not be exactly unit. Without a length nothing turns.
    const Quatd inverse = Normalize(Conjugate(Quatd{r.x, r.y, r.z, r.w}), Quatd{0.0, 0.0, 0.0, 0.0});
    const Vec3d field = Rotate(inverse, kReferenceField);
    const double len = Length(field);
    // The negated comparison catches both a zero length and NaN. The zero vector it then returns
    // makes RunFilter treat the field as absent and run with zero gains.
    if (!(len > 0.0)) return {};
    return {float(field.x / len), float(field.y / len), float(field.z / len)};
}

// The gains are copied locally, so zeroing them for a missing field leaves the warm-up values in
// the state untouched. Both filter modes read and write the same quaternion, state.mahony.q.
Quat RunFilter(FilterState& state, Vec3 g, Vec3 a, Vec3 m, float dt) {
    float beta = state.beta, twoKp = state.twoKp, twoKi = state.twoKi;
    if (IsZero(m)) {
        beta = twoKp = twoKi = 0.0f;
        m = kUnitField;
    }
    switch (state.mode) {
        case FilterMode_Madgwick:
            MadgwickUpdate(state.mahony.q, g, a, m, beta, dt);
            break;
        case FilterMode_Mahony:
            MahonyUpdate(state.mahony, g, a, m, twoKp, twoKi, dt);
            break;
        default:
            state.mahony.q = Quat{};
            break;
    }
    return state.mahony.q;
}

void ApplyYawCorrection(FilterState& state, float& yawCorrectionDeg) {
    const float correction = yawCorrectionDeg;
    // The pending value is consumed in full even though only 1/100 of it is applied: 30° pending
    // turns the filter by 0.3° and the other 29.7° are dropped. The left multiply turns the filter
    // about the earth z axis.
    yawCorrectionDeg = 0.0f;
    if (correction == 0.0f) return;
    const Quat rz = AxisAngle({0.0f, 0.0f, 1.0f}, correction * kYawCorrectionScale * kDegToRad);
    state.mahony.q = Normalize(Multiply(rz, state.mahony.q));
}

void StepMadgwickWarmUp(FilterState& state, float madgwickGain) {
    // Starting from kWarmUpGain, beta drops by 1 per sample; after 999 steps it reaches 1.0, and
    // on the next call it takes madgwickGain.
    state.beta = state.beta <= 1.0f ? madgwickGain : state.beta - 1.0f;
}

void StepMahonyWarmUp(FilterState& state, float twoKp, float twoKi) {
    // twoKp falls from 1000 by 1 per sample until it is at or below 5. twoKi is tested against the
    // already updated twoKp, so it stays 0 for the whole warm-up.
    state.twoKp = state.twoKp <= kMahonyGainLimit ? twoKp : state.twoKp - 1.0f;
    state.twoKi = state.twoKp <= kMahonyGainLimit ? twoKi : 0.0f;
}

bool ProcessImuSample(ImuPipeline& p, const ImuSample& s, const Quat& reference) {
    ImuRings& r = p.rings;
    ImuTuning& t = p.tuning;
    const uint32_t prev = r.Newest();
    const bool first = r.count == 0;
    // A repeated timestamp is rejected before any ring, filter or tuning state is changed.
    if (!first && r.timestampUs[prev] == s.timestampUs) return false;

    Vec3 g = Rotate(t.mounting, s.gyro);
    Vec3 m;
    if (IsIdentity(reference)) {
        const Vec3 raw = Rotate(t.mounting, s.magn) - t.magnBias;
        m = {raw.x * t.magnScale.x, raw.y * t.magnScale.y, raw.z * t.magnScale.z};
    } else {
        m = ReferenceField(reference);
        // The flag is written into the tuning and is never cleared here, so once any reference has
        // been seen the filters keep receiving a field.
        t.useMagnetometer = true;
    }
    Vec3 a = Rotate(t.mounting, s.accel);
    g = GyroDeadBand(g, t.gyroBias, t.biasThresholdFactor);
    a = AccelDeadBand(a, t.accelBias, t.biasThresholdFactor);

    const uint32_t i = r.writeIndex;
    r.timestampUs[i] = s.timestampUs;
    r.angularVelocity[i] = g;

    Vec3 delta;
    Quat result;
    // The first sample runs no filter: it stores a zero angular change and a default orientation,
    // and that orientation is what the on-board low-pass later slerps from.
    if (!first) {
        const uint32_t elapsedUs = s.timestampUs - r.timestampUs[prev];
        // A timestamp that went back (the sensor clock was reset) gives no time step rather
        // than one of 2^32 microseconds.
        const float dt = int32_t(elapsedUs) < 0 ? 0.0f : float(elapsedUs) / kMicrosecondsPerSecond;
        delta = (g - r.angularVelocity[prev]) * dt;

        // A distance of zero or less skips the compensation, which also avoids dividing by zero in
        // the g²/rr terms.
        if (t.comDistMm > 0.0f) {
            const float rr = t.comDistMm;
            a = {a.x - delta.x * rr / kStandardGravityMmPerS2 - g.x * g.x / rr / kStandardGravityMmPerS2,
                 a.y - delta.y * rr / kStandardGravityMmPerS2 - g.y * g.y / rr / kStandardGravityMmPerS2,
                 a.z - delta.z * rr / kStandardGravityMmPerS2 - g.z * g.z / rr / kStandardGravityMmPerS2};
        }

        // With the magnetometer off, a zero field reaches RunFilter, which then integrates the
        // gyroscope with all gains zero.
        const Vec3 filterMagn = t.useMagnetometer ? m : Vec3{};
        switch (t.filter) {
            case kFilterMadgwick:
                // The correction is applied before the warm-up and the filter step, and only in
                // the software-filter cases; with the on-board filters it stays pending.
                ApplyYawCorrection(p.filter, p.yawCorrectionDeg);
                p.filter.mode = FilterMode_Madgwick;
                StepMadgwickWarmUp(p.filter, t.madgwickGain);
                // The left multiply by kFilterToTracking moves the result from the z-up filter
                // frame to the y-up tracking frame.
                result = Multiply(kFilterToTracking, RunFilter(p.filter, g, a, filterMagn, dt));
                break;
            case kFilterMahony:
                ApplyYawCorrection(p.filter, p.yawCorrectionDeg);
                p.filter.mode = FilterMode_Mahony;
                StepMahonyWarmUp(p.filter, t.mahonyTwoKp, t.mahonyTwoKi);
                result = Multiply(kFilterToTracking, RunFilter(p.filter, g, a, filterMagn, dt));
                break;
            default:  // the sensor's on-board filters
                // The clamp is stored back into the tuning, so a factor below the minimum disables
                // the low-pass for good. A factor of 0.2, for example, moves 20% of the way from
                // the previous output toward the sensor's orientation.
                if (t.lowPassFactor < kMinLowPassFactor) t.lowPassFactor = 1.0f;
                result = t.lowPassFactor < 1.0f ? Slerp(r.orientation[prev], s.orientation, t.lowPassFactor)
                                                : s.orientation;
                break;
        }
    }
    r.angularChange[i] = delta;
    r.orientation[i] = result;

    // Once all 16 slots are full the writer catches up with the oldest entry and pushes it
    // forward: after the 16th sample writeIndex wraps to 0, equal to oldestIndex, so oldestIndex
    // becomes 1.
    r.writeIndex = (r.writeIndex + 1) % kImuRingSize;
    if (r.writeIndex == r.oldestIndex) r.oldestIndex = (r.oldestIndex + 1) % kImuRingSize;
    if (r.count < kImuRingSize) ++r.count;
    return true;
}

}  // namespace qarnix::imu
