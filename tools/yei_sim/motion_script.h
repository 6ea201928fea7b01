// Motion scripts of the simulated sensor: where the headset points at a given time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "math/quat.h"
#include "math/scalar.h"

namespace qarnix::yeisim {

// Orientation maps the sensor frame to the tracking frame (y up); the angular velocity is in
// the sensor frame, radians per second.
struct MotionState {
    Quatd orientation;
    Vec3d angularVelocity;
};

class MotionScript {
public:
    virtual ~MotionScript() = default;
    virtual MotionState At(double seconds) const = 0;
};

std::unique_ptr<MotionScript> MakeStillMotion();
// Turning about the vertical axis at a constant rate from the identity orientation.
std::unique_ptr<MotionScript> MakeConstantYawMotion(double degreesPerSecond);

// A recorded-style sequence: orientations at increasing times, interpolated between them and
// held after the last one.
struct Keyframe {
    double seconds = 0.0;
    Quatd orientation;
};
std::unique_ptr<MotionScript> MakeKeyframeMotion(std::vector<Keyframe> keyframes);

// Reads keyframes from a text file: one "seconds qx qy qz qw" per line, "#" starts a comment.
// Null with *error set when the file cannot be read or a line is malformed.
std::unique_ptr<MotionScript> LoadKeyframeMotion(const std::string& path, std::string* error);

// "still", "yaw:<degrees per second>" or "file:<path>".
std::unique_ptr<MotionScript> ParseMotionSpec(const std::string& spec, std::string* error);

}  // namespace qarnix::yeisim
