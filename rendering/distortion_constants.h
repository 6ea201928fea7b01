// The distortion constants of one eye: its projection planes turned by the head's rotation
// since the frame was rendered, in the layout the distortion passes read.
#pragma once

#include "math/quat.h"
#include "rendering/projection_quad.h"

namespace qarnix {

// Floats per plane: (normal, distance), (origin, eye sign), (horizontal axis, width),
// (vertical axis, height).
inline constexpr uint32_t kDistortionConstantsPerPlane = 16;
inline constexpr float kEyeSignLeft = 1.0f;
inline constexpr float kEyeSignRight = -1.0f;

// One plane's constants, turned by rotation (the identity leaves it as it is).
void WritePlaneConstants(const ProjectionQuad& quad, const Quat& rotation, float eyeSign,
                         float out[kDistortionConstantsPerPlane]);

// The rotation that carries the view of a rendered orientation to the newest one:
// normalize(conj(rendered) ⊗ newest).
Quat RenderRotationDelta(const Quat& rendered, const Quat& newest);

}  // namespace qarnix
