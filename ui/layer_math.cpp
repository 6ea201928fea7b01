// Matrix helpers of the overlay layers.
#include "ui/layer_math.h"

#include "math/quat.h"

namespace qarnix {

// Copies element for element with the same row and column, without transposing.
Mat4 ToMat4(const Matrix44& m) {
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = m.m[r][c];
    return out;
}

// The quaternion is normalised first, so a slightly non-unit orientation rotates without scaling.
// The translation is read from elements 3, 7 and 11.
Mat4 HeadToTracking(const RenderPose& pose) {
    const Quat rotation =
        Normalize(Quat{pose.orientation[0], pose.orientation[1], pose.orientation[2], pose.orientation[3]});
    return RigidTransform(rotation, Vec3{pose.transform[3], pose.transform[7], pose.transform[11]});
}

// The view is head-to-eye applied after the inverse of head-to-tracking; that product is then
// multiplied after the projection, and the order matters.
Mat4 ViewProjection(const Matrix44& projection, const Matrix44& headToEye, const RenderPose& pose) {
    const Mat4 view = Multiply(ToMat4(headToEye), RigidInverse(HeadToTracking(pose)));
    return Multiply(ToMat4(projection), view);
}

// Columns u, v, the unit normal and P0 send (s, t, 0, 1) to P0 + s·u + t·v, so (1, 1) lands on P1
// + P2 − P0.
Mat4 QuadModel(const OverlayCorners& corners) {
    const Vec3 u = corners.p2 - corners.p0, v = corners.p1 - corners.p0;
    const Vec3 n = Normalize(Cross(u, v));
    Mat4 m = Identity4<float>();
    const Vec3 columns[4] = {u, v, n, corners.p0};
    for (int c = 0; c < 4; ++c) {
        m.m[0][c] = columns[c].x;
        m.m[1][c] = columns[c].y;
        m.m[2][c] = columns[c].z;
    }
    return m;
}

Mat4 PoseModel(const Pose& pose) {
    const Quat rotation =
        Normalize(Quat{pose.orientation[0], pose.orientation[1], pose.orientation[2], pose.orientation[3]});
    return RigidTransform(rotation, Vec3{pose.position[0], pose.position[1], pose.position[2]});
}

// out[c·4 + r] = m[r][c], so out[12..14] hold the translation column.
void ColumnMajor(const Mat4& m, float out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c * 4 + r] = m.m[r][c];
}

// The inverse of tracking-to-eye takes the eye's origin back into tracking space.
Vec3 EyePosition(const Matrix44& headToEye, const RenderPose& pose) {
    const Mat4 trackingToEye = Multiply(ToMat4(headToEye), RigidInverse(HeadToTracking(pose)));
    return TransformPoint(RigidInverse(trackingToEye), Vec3{});
}

}  // namespace qarnix
