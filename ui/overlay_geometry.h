// Where an overlay lies: its corners in tracking space from the pose and scale of its record,
// and where a ray meets that quad.
#pragma once

#include "math/vec3.h"
#include "qarnix/user_interface.h"

namespace qarnix {

// P0 the image's top-left corner, P2 the end of its U edge (top-right), P1 the end of its V
// edge (bottom-left); the fourth corner is P1 + P2 − P0.
struct OverlayCorners {
    Vec3 p0;
    Vec3 p1;
    Vec3 p2;
};

OverlayCorners CornersOf(const VROverlay& overlay);

struct QuadHit {
    float u = 0.0f;  // 0 … 1 from P0 along P2 − P0
    float v = 0.0f;  // 0 … 1 from P0 along P1 − P0
    float distance = 0.0f;
};

// Rays parallel to the quad (within float epsilon), hits behind the origin, beyond maxDistance
// (null: no limit) and outside the quad miss. A degenerate quad is never hit.
bool IntersectQuad(const OverlayCorners& quad, Vec3 origin, Vec3 direction, const float* maxDistance, QuadHit* hit);

}  // namespace qarnix
