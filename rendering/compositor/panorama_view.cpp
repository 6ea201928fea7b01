// The panorama passes' inverse view matrix from a head orientation.
#include "rendering/compositor/panorama_view.h"

#include <cmath>

namespace qarnix {

void InverseViewMatrix(const float orientation[4], float out[16]) {
    double x = orientation[0], y = orientation[1], z = orientation[2], w = orientation[3];
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length > 0) {
        x /= length;
        y /= length;
        z /= length;
        w /= length;
    } else {
        x = y = z = 0;
        w = 1;
    }
    // The rotation of the quaternion, r[row][column].
    double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    // Conjugated by the z mirror: the rays it turns have their z pointing ahead.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if ((row == 2) != (column == 2)) r[row][column] = -r[row][column];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out[column * 4 + row] = row < 3 && column < 3 ? static_cast<float>(r[row][column]) : (row == column ? 1.0f : 0.0f);
}

}  // namespace qarnix
