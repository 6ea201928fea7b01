// The per-view matrices the rendering service hands out: projections in four conventions and
// the eye-to-head transform. Matrices act on column vectors: m[row][column], translation in
// column 3.
#pragma once

#include <cstdint>

#include "qarnix/rendering_types.h"

namespace qarnix {

// What the projection and the eye transform of one view are made from (the compositor's eye table).
struct ViewGeometry {
    uint32_t width = 0;         // eye texture size
    uint32_t height = 0;
    float xOffsetMm = 0.0f;     // −IPD/2 left, +IPD/2 right
    float axis[3] = {0.0f, 1.0f, 0.0f};
    float yaw = 0.0f;           // radians about the axis
    float verticalFov = 0.0f;   // radians
};

Matrix44 ZeroMatrix();
Matrix44 IdentityMatrix();

// False for an unknown convention: the matrix then holds only the two scale terms.
bool ProjectionMatrix(const ViewGeometry& view, float nearZ, float farZ, uint32_t convention, Matrix44* out);

// Rotation by the view's yaw about its axis; translation (x offset + neck x, neck y, neck z), or
// none at all while a screen capture is in progress.
Matrix44 EyeToHeadTransform(const ViewGeometry& view, const float neckMm[3], bool zeroTranslation);

// The inverse of a rotation-and-translation matrix.
Matrix44 InverseRigidTransform(const Matrix44& m);

}  // namespace qarnix
