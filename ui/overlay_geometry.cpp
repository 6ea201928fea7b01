// Overlay corners and the ray test against them.
#include "ui/overlay_geometry.h"

#include <cfloat>
#include <cmath>

#include "math/quat.h"

namespace qarnix {

// Width and height are scale × kOverlayScaleUnitMm, so a scale of 2 gives a width of
// 2·kOverlayScaleUnitMm. Each corner is the centre plus a rotated half-extent offset; the +y
// offset puts P0 at the top-left and P1 below it.
OverlayCorners CornersOf(const VROverlay& overlay) {
    const Quat rotation = Normalize(Quat{overlay.orientation[0].load(), overlay.orientation[1].load(),
                                         overlay.orientation[2].load(), overlay.orientation[3].load()});
    const Vec3 centre{overlay.position[0].load(), overlay.position[1].load(), overlay.position[2].load()};
    const float halfWidth = overlay.scale[0].load() * kOverlayScaleUnitMm / 2.0f;
    const float halfHeight = overlay.scale[1].load() * kOverlayScaleUnitMm / 2.0f;
    OverlayCorners corners;
    corners.p0 = centre + Rotate(rotation, Vec3{-halfWidth, halfHeight, 0.0f});
    corners.p2 = centre + Rotate(rotation, Vec3{halfWidth, halfHeight, 0.0f});
    corners.p1 = centre + Rotate(rotation, Vec3{-halfWidth, -halfHeight, 0.0f});
    return corners;
}

// Intersects the ray with the plane through P0 whose normal is u×v, then measures the hit along
// the unit edges. That matches the edge coordinates only when u and v are perpendicular, as the
// rotated axis-aligned offsets of CornersOf make them.
bool IntersectQuad(const OverlayCorners& quad, Vec3 origin, Vec3 direction, const float* maxDistance, QuadHit* hit) {
    const Vec3 u = quad.p2 - quad.p0;
    const Vec3 v = quad.p1 - quad.p0;
    const float lengthU = Length(u), lengthV = Length(v);
    const Vec3 normal = Normalize(Cross(u, v));
    if (lengthU <= 0.0f || lengthV <= 0.0f || IsZero(normal)) return false;
    const Vec3 unitU = u * (1.0f / lengthU), unitV = v * (1.0f / lengthV);

    const float denominator = Dot(direction, normal);
    // Rejects rays so nearly parallel that the division below would blow up.
    if (std::fabs(denominator) <= FLT_EPSILON) return false;
    const float t = -Dot(normal, origin - quad.p0) / denominator;
    // t is measured in lengths of direction, which need not be a unit vector, so maxDistance and
    // hit->distance use those units.
    if (t < 0.0f || (maxDistance != nullptr && t > *maxDistance)) return false;
    const Vec3 onPlane = origin + direction * t - quad.p0;
    const float along = Dot(unitU, onPlane), down = Dot(unitV, onPlane);
    if (along < 0.0f || along > lengthU || down < 0.0f || down > lengthV) return false;
    // Example: with lengthU 200 and along 50, u is 0.25.
    hit->u = along / lengthU;
    hit->v = down / lengthV;
    hit->distance = t;
    return true;
}

}  // namespace qarnix
