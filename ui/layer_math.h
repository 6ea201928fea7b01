// Matrices of the overlay layers: the view of a frame's render pose, the quad of an overlay,
// the pose of a rigid body, and the column order GLSL reads.
#pragma once

#include "math/mat4.h"
#include "qarnix/rendering_types.h"
#include "qarnix/tracking.h"
#include "ui/overlay_geometry.h"

namespace qarnix {

Mat4 ToMat4(const Matrix44& m);

// Head to tracking space: the rotation of the render pose's orientation, the position of its
// transform's translation (elements 3, 7 and 11).
Mat4 HeadToTracking(const RenderPose& pose);

// Tracking space to the eye's clip space: projection · head-to-eye · tracking-to-head.
Mat4 ViewProjection(const Matrix44& projection, const Matrix44& headToEye, const RenderPose& pose);

// The unit square (s, t, 0) onto the overlay: P0 + s·(P2 − P0) + t·(P1 − P0).
Mat4 QuadModel(const OverlayCorners& corners);

// A rigid body's pose (normalised orientation, position in millimetres).
Mat4 PoseModel(const Pose& pose);

// The 16 floats of a GLSL mat4 (columns first).
void ColumnMajor(const Mat4& m, float out[16]);

// The eye's position in tracking space: where the inverse view puts the origin.
Vec3 EyePosition(const Matrix44& headToEye, const RenderPose& pose);

}  // namespace qarnix
