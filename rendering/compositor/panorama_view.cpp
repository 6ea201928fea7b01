// The panorama passes' inverse view matrix from a head orientation.
#include "rendering/compositor/panorama_view.h"

#include "math/mat4.h"
#include "math/quat.h"

namespace qarnix {

void InverseViewMatrix(const float orientation[4], float out[16]) {
    const Quatd q = Normalize(Quatd{orientation[0], orientation[1], orientation[2], orientation[3]});
    Mat4d r = RotationMatrix(q);
    // Conjugated by the z mirror: the rays it turns have their z pointing ahead.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if ((row == 2) != (column == 2)) r.m[row][column] = -r.m[row][column];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) out[column * 4 + row] = static_cast<float>(r.m[row][column]);
}

}  // namespace qarnix
