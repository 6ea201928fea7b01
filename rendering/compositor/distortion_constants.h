// The distortion constants the distortion passes read: per eye, one 64-byte record per
// projection plane (front, then side), from the compositor's projection quads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rendering/projection_quad.h"

namespace qarnix {

// Note the axis order: horizontal before vertical, the reverse of ProjectionQuad.
struct DistortionPlaneConstants {
    float normal[3];
    float distance;
    float origin[3];
    float eyeSign;  // +1 left eye, −1 right eye
    float horizontal[3];
    float width;
    float vertical[3];
    float height;
};
static_assert(sizeof(DistortionPlaneConstants) == 64, "four groups of four floats");

inline constexpr float kLeftEyeSign = 1.0f;
inline constexpr float kRightEyeSign = -1.0f;
inline constexpr float EyeSign(uint32_t eye) { return eye == 0 ? kLeftEyeSign : kRightEyeSign; }

DistortionPlaneConstants PlaneConstants(const ProjectionQuad& quad, float eyeSign);

// One eye's constants (planes records of 64 bytes) from the quads of its views.
void EyeConstants(const ProjectionQuad quads[kMaxViews], uint32_t eye, uint32_t planes,
                  DistortionPlaneConstants* out);

// Bytes of one eye's constants: 64 per plane.
inline constexpr size_t EyeConstantsBytes(uint32_t planes) { return planes * sizeof(DistortionPlaneConstants); }

}  // namespace qarnix
