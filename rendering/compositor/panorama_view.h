// The inverse view matrix the panorama passes read ("InvViewMatrix"): the head's rotation,
// acting on view rays whose z points ahead (the passes negate a ray's z before turning it),
// as a column-major 4×4 matrix.
#pragma once

namespace qarnix {

// orientation: quaternion x, y, z, w (normalised here).
void InverseViewMatrix(const float orientation[4], float out[16]);

}  // namespace qarnix
