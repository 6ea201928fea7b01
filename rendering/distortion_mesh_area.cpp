// Area meshes of a view: ray–plane projection, monotone-chain hull, fan and the ring round it.
#include "rendering/distortion_mesh_area.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "math/vec3.h"

namespace qarnix {
namespace {

constexpr float kMinLength = 0.001f;       // rays shorter than this carry no direction
constexpr float kMinIncidence = 0.001f;    // rays closer than this to parallel miss the plane
constexpr size_t kHullCapacity = 1024;
constexpr AreaPoint kCorners[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};

// Which side of the line p–q the point r lies on: positive, negative, or 0 on it.
float Side(const AreaPoint& p, const AreaPoint& q, const AreaPoint& r) {
    return (q.a - p.a) * (r.b - p.b) - (q.b - p.b) * (r.a - p.a);
}

AreaPoint Scaled(const AreaPoint& p) { return {p.a * kAreaMargin, p.b * kAreaMargin}; }

// The corner of the square farthest along an outward normal (x, y). Each corner owns a
// half-open quarter of the directions, so that normals turning clockwise round a hull
// meet the corners in their clockwise order and each exactly once per turn.
uint32_t CornerFacing(float x, float y) {
    if (x < 0 && y >= 0) return 1;
    if (y > 0 && x >= 0) return 2;
    if (x > 0 && y <= 0) return 3;
    return 0;
}

void AddTriangle(AreaTriangleList& mesh, const AreaPoint& p, const AreaPoint& q, const AreaPoint& r) {
    // Parts of the outline that lie on the square's own edges leave no area to hide.
    if (Side(p, q, r) == 0) return;
    mesh.triangles.push_back({{Scaled(p), Scaled(q), Scaled(r)}});
}

}  // namespace

std::vector<AreaPoint> ProjectRaysOntoQuad(const DistortionMeshVertex* vertices, size_t count,
                                           const ProjectionQuad& quad, uint32_t view) {
    // Right-eye views mirror the left eye's rays; z is negated so the plane lies ahead.
    const Vec3 sign{ViewEye(view) == 1 ? -1.0f : 1.0f, 1.0f, -1.0f};
    const Vec3 normal = LoadVec3(quad.normal), horizontal = LoadVec3(quad.horizontal),
               vertical = LoadVec3(quad.vertical), origin = LoadVec3(quad.origin);
    const float normalLength = Length(normal);
    std::vector<AreaPoint> points;
    if (normalLength == 0.0f || quad.width == 0.0f || quad.height == 0.0f) return points;
    const Vec3 n{normal.x / normalLength, normal.y / normalLength, normal.z / normalLength};
    points.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        for (const float* ray : {vertices[i].red, vertices[i].green, vertices[i].blue}) {
            const Vec3 d{sign.x * ray[0], sign.y * ray[1], sign.z * ray[2]};
            if (Length(d) < kMinLength) continue;
            const float denominator = -Dot(n, d);
            if (std::fabs(denominator) < kMinIncidence) continue;
            const float t = quad.distance / denominator;
            if (t < 0.0f) continue;
            const Vec3 p = d * t - origin;
            const float a = 2.0f * (Dot(horizontal, p) / quad.width) - 1.0f;
            const float b = 2.0f * (Dot(vertical, p) / quad.height) - 1.0f;
            if (a >= -1.0f && a <= 1.0f && b >= -1.0f && b <= 1.0f) points.push_back({a, b});
        }
    }
    return points;
}

std::vector<AreaPoint> MonotoneChainHull(std::vector<AreaPoint> points) {
    std::sort(points.begin(), points.end(), [](const AreaPoint& l, const AreaPoint& r) { return l.a < r.a; });
    auto append = [](std::vector<AreaPoint>& chain, const AreaPoint& p) {
        while (chain.size() >= 2) {
            const AreaPoint& a = chain[chain.size() - 2];
            const AreaPoint& b = chain.back();
            if ((p.b - a.b) * (b.a - a.a) - (b.b - a.b) * (p.a - a.a) < 0) break;
            chain.pop_back();
        }
        chain.push_back(p);
    };
    std::vector<AreaPoint> upper, lower;
    upper.reserve(kHullCapacity);
    lower.reserve(kHullCapacity);
    for (const AreaPoint& p : points) append(upper, p);
    for (auto it = points.rbegin(); it != points.rend(); ++it) append(lower, *it);
    std::vector<AreaPoint> hull = upper;
    if (lower.size() > 2) hull.insert(hull.end(), lower.begin() + 1, lower.end() - 1);
    return hull;
}

AreaTriangleList VisibleAreaFromHull(const std::vector<AreaPoint>& hull) {
    AreaTriangleList mesh;
    if (hull.size() < 3) return mesh;
    for (size_t k = 1; k + 1 < hull.size(); ++k)
        mesh.triangles.push_back({{Scaled(hull[0]), Scaled(hull[k]), Scaled(hull[k + 1])}});
    return mesh;
}

AreaTriangleList HiddenAreaFromHull(const std::vector<AreaPoint>& hull) {
    AreaTriangleList mesh;
    // A hull of fewer than three points encloses nothing: the whole square is hidden.
    if (hull.size() < 3) {
        AddTriangle(mesh, kCorners[0], kCorners[1], kCorners[2]);
        AddTriangle(mesh, kCorners[0], kCorners[2], kCorners[3]);
        return mesh;
    }
    // The ring between the clockwise hull and the clockwise square, in one walk round the
    // hull: each hull edge joins the corner its outward normal faces, and where the facing
    // corner moves on, the square's edges between the corners join the hull point there.
    // One triangle per hull edge and per square edge: the cost stays linear in the hull.
    const size_t n = hull.size();
    auto facing = [&hull, n](size_t k) {
        const AreaPoint &p = hull[k], &q = hull[(k + 1) % n];
        return CornerFacing(p.b - q.b, q.a - p.a);
    };
    uint32_t corner = facing(n - 1);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t next = facing(k);
        // At most three steps: a hull that is not convex in float arithmetic costs no more.
        for (uint32_t c = corner; c != next; c = (c + 1) % std::size(kCorners))
            AddTriangle(mesh, kCorners[c], kCorners[(c + 1) % std::size(kCorners)], hull[k]);
        AddTriangle(mesh, kCorners[next], hull[k], hull[(k + 1) % n]);
        corner = next;
    }
    return mesh;
}

}  // namespace qarnix
