// The little matrix arithmetic a renderer needs on top of what the runtime hands out.
// Matrices are the runtime's Matrix44: m[row][column], acting on column vectors.
#pragma once

#include "qarnix/qarnix.h"

namespace sample {

inline qarnix::Matrix44 Multiply(const qarnix::Matrix44& a, const qarnix::Matrix44& b) {
    qarnix::Matrix44 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// The head's pose in the room (millimetres): rotation by the orientation, then the position.
inline qarnix::Matrix44 PoseMatrix(const qarnix::Pose& pose) {
    const float x = pose.orientation[0], y = pose.orientation[1], z = pose.orientation[2], w = pose.orientation[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), pose.position[0]},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), pose.position[1]},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), pose.position[2]},
             {0, 0, 0, 1}}};
}

// The inverse of a rotation followed by a translation.
inline qarnix::Matrix44 InverseRigid(const qarnix::Matrix44& a) {
    qarnix::Matrix44 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[j][i];
        r.m[i][3] = -(a.m[0][i] * a.m[0][3] + a.m[1][i] * a.m[1][3] + a.m[2][i] * a.m[2][3]);
    }
    r.m[3][3] = 1;
    return r;
}

// The runtime's tracking, head and eye spaces are left-handed: X right, Y up, Z ahead of an
// unturned head (poses, overlays, hardware models and the compositor's planes all use them).
// OpenGL's are right-handed, Z towards the viewer. The room is drawn in OpenGL's: room (x, y, z)
// is tracking (x, y, −z), and a transform between the runtime's spaces becomes S·m·S, with S the
// mirror diag(1, 1, −1, 1).
inline qarnix::Matrix44 MirrorZ(qarnix::Matrix44 m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if ((i == 2) != (j == 2)) m.m[i][j] = -m.m[i][j];
    return m;
}

}  // namespace sample
