// Still, constant-yaw and keyframe motion scripts.
#include "tools/yei_sim/motion_script.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qarnix::yeisim {

namespace {

class StillMotion final : public MotionScript {
public:
    // The same value-initialised state at every time, so it holds no rotation over time.
    MotionState At(double) const override { return {}; }
};

class ConstantYawMotion final : public MotionScript {
public:
    explicit ConstantYawMotion(double radPerSecond) : rate_(radPerSecond) {}
    // For yaw:30, rate_ is about 0.5236 rad/s, so at 2 s the orientation is about 1.047 rad about
    // +y and the body rate is the constant (0, 0.5236, 0).
    MotionState At(double seconds) const override {
        // A rotation about the vertical axis alone keeps the axis fixed in the sensor frame.
        return {AxisAngle({0.0, 1.0, 0.0}, rate_ * seconds), {0.0, rate_, 0.0}};
    }

private:
    double rate_;
};

class KeyframeMotion final : public MotionScript {
public:
    // Keys are normalised once here so that file keyframes given at any non-zero length become
    // unit quaternions for Slerp and the rate below.
    explicit KeyframeMotion(std::vector<Keyframe> k) : keys_(std::move(k)) {
        for (auto& key : keys_) key.orientation = Normalize(key.orientation);
    }

    MotionState At(double seconds) const override {
        if (keys_.empty()) return {};
        // Before the first key and after the last, the orientation is held and the angular
        // velocity is left value-initialised.
        if (seconds <= keys_.front().seconds) return {keys_.front().orientation, {}};
        if (seconds >= keys_.back().seconds) return {keys_.back().orientation, {}};
        // upper_bound gives the first key strictly later than seconds. Because seconds lies
        // strictly between the first and last key times, next is neither begin nor end, so next -
        // 1 is valid. With keys at 0, 1 and 2 and seconds = 1, a is the key at 1 and b is the key
        // at 2.
        auto next = std::upper_bound(keys_.begin(), keys_.end(), seconds,
                                     [](double t, const Keyframe& k) { return t < k.seconds; });
        const Keyframe& b = *next;
        const Keyframe& a = *(next - 1);
        const double span = b.seconds - a.seconds;
        // Constant body rate over the segment: the rotation from a to b in the sensor frame.
        Quatd rel = Normalize(Multiply(Conjugate(a.orientation), b.orientation));
        // q and -q are the same rotation; forcing w >= 0 picks the shorter arc of at most 180°.
        if (rel.w < 0.0) rel = {-rel.x, -rel.y, -rel.z, -rel.w};
        // The min keeps acos defined when rounding pushes w slightly above 1. For example, 90°
        // about y gives w = 0.7071, angle = π/2, sinHalf = 0.7071, and a rate of (0, π/2 / span,
        // 0).
        const double angle = 2.0 * std::acos(std::min(1.0, rel.w));
        const double sinHalf = std::sqrt(std::max(0.0, 1.0 - rel.w * rel.w));
        Vec3d rate;
        // When the relative rotation is negligible, or two keys share a time, the rate stays
        // value-initialised instead of dividing by a near-zero number.
        if (sinHalf > 1e-12 && span > 0.0) rate = Vec3d{rel.x, rel.y, rel.z} * (angle / sinHalf / span);
        // Renormalised: the linear blend of two nearly equal keys is a little short of unit length.
        return {Normalize(Slerp(a.orientation, b.orientation, (seconds - a.seconds) / span)), rate};
    }

private:
    std::vector<Keyframe> keys_;
};

}  // namespace

std::unique_ptr<MotionScript> MakeStillMotion() { return std::make_unique<StillMotion>(); }

std::unique_ptr<MotionScript> MakeConstantYawMotion(double degreesPerSecond) {
    // Degrees are converted to radians once, when the script is made.
    return std::make_unique<ConstantYawMotion>(degreesPerSecond * kDegToRadOf<double>);
}

std::unique_ptr<MotionScript> MakeKeyframeMotion(std::vector<Keyframe> keyframes) {
    return std::make_unique<KeyframeMotion>(std::move(keyframes));
}

std::unique_ptr<MotionScript> LoadKeyframeMotion(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read motion file " + path;
        return nullptr;
    }
    std::vector<Keyframe> keys;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        // Everything from the first '#' is dropped, and lines left holding only blanks, tabs or CR
        // are skipped; lineNo still counts them.
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        Keyframe k;
        std::string rest;
        // A line is rejected if it has fewer than five numbers, any extra token, a time not later
        // than the previous key, or a zero quaternion.
        if (!(fields >> k.seconds >> k.orientation.x >> k.orientation.y >> k.orientation.z >> k.orientation.w) ||
            (fields >> rest) || (!keys.empty() && k.seconds <= keys.back().seconds) ||
            Dot(k.orientation, k.orientation) <= 0.0) {
            if (error) *error = path + ":" + std::to_string(lineNo) + ": expected increasing \"seconds qx qy qz qw\"";
            return nullptr;
        }
        keys.push_back(k);
    }
    // A file holding only comments or blank lines is an error rather than a script with no keys.
    if (keys.empty()) {
        if (error) *error = path + ": no keyframes";
        return nullptr;
    }
    return MakeKeyframeMotion(std::move(keys));
}

std::unique_ptr<MotionScript> ParseMotionSpec(const std::string& spec, std::string* error) {
    if (spec == "still") return MakeStillMotion();
    // rfind with position 0 is a prefix test. The number must be non-empty and fill the rest of
    // the spec, so "yaw:30" is accepted, while "yaw:" and "yaw:30x" fall through to the
    // unknown-motion error.
    if (spec.rfind("yaw:", 0) == 0) {
        char* end = nullptr;
        const double rate = std::strtod(spec.c_str() + 4, &end);
        if (end != spec.c_str() + 4 && *end == '\0') return MakeConstantYawMotion(rate);
    }
    // Everything after "file:" is the path, and the loader's error text is passed through.
    if (spec.rfind("file:", 0) == 0) return LoadKeyframeMotion(spec.substr(5), error);
    if (error) *error = "unknown motion \"" + spec + "\" (still, yaw:<deg/s>, file:<path>)";
    return nullptr;
}

}  // namespace qarnix::yeisim
