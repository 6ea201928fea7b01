// Projection and eye matrices from a view's field of view, aspect, yaw and eye offset.
#include "rendering/view_matrices.h"

#include "math/mat4.h"

namespace qarnix {

namespace {

// An element-wise copy, keeping row r and column c in place.
Matrix44 ToPublic(const Mat4& m) {
    Matrix44 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = m.m[r][c];
    return out;
}

Mat4 FromPublic(const Matrix44& m) {
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = m.m[r][c];
    return out;
}

}  // namespace

Matrix44 ZeroMatrix() { return Matrix44{}; }

Matrix44 IdentityMatrix() { return ToPublic(Identity4<float>()); }

// Aspect is width over height, so 1440 × 1600 gives 0.9; *out is always written, and false only
// reports a convention at or beyond kProjectionConventions.
bool ProjectionMatrix(const ViewGeometry& view, float n, float f, uint32_t convention, Matrix44* out) {
    const float aspect = float(view.width) / float(view.height);
    *out = ToPublic(PerspectiveProjection<float>(view.verticalFov, aspect, n, f, convention));
    return convention < kProjectionConventions;
}

Matrix44 EyeToHeadTransform(const ViewGeometry& view, const float neckMm[3], bool zeroTranslation) {
    const Vec3 axis{view.axis[0], view.axis[1], view.axis[2]};
    // A zero-length axis gives the default Quat instead of normalizing a zero vector.
    const Quat rotation = Length(axis) > 0.0f ? AxisAngle(Normalize(axis), view.yaw) : Quat{};
    // The view's x offset adds to the neck's x; zeroTranslation drops the neck offset too.
    const Vec3 translation =
        zeroTranslation ? Vec3{} : Vec3{view.xOffsetMm + neckMm[0], neckMm[1], neckMm[2]};
    return ToPublic(RigidTransform(rotation, translation));
}

// Round-trips through Mat4 to use its rigid inverse.
Matrix44 InverseRigidTransform(const Matrix44& m) { return ToPublic(RigidInverse(FromPublic(m))); }

}  // namespace qarnix
