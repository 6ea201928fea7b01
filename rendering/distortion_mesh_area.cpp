// Area meshes of a view: ray–plane projection, monotone-chain hull, fan and corner graph.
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

bool StrictlyApart(float s, float t) { return (s > 0 && t < 0) || (s < 0 && t > 0); }

AreaPoint Scaled(const AreaPoint& p) { return {p.a * kAreaMargin, p.b * kAreaMargin}; }

struct Edge {
    uint32_t from, to;
};

bool Crosses(const std::vector<AreaPoint>& points, const Edge& edge, uint32_t c, uint32_t j) {
    const AreaPoint &pc = points[c], &pj = points[j], &px = points[edge.from], &py = points[edge.to];
    return StrictlyApart(Side(pc, pj, px), Side(pc, pj, py)) && StrictlyApart(Side(px, py, pc), Side(px, py, pj));
}

// A triangle of the edge graph that encloses another point is no face of it (a corner that
// sees the whole hull closes a cycle around it) and would cover the visible area.
bool EnclosesAnotherPoint(const std::vector<AreaPoint>& points, uint32_t p, uint32_t q, uint32_t r) {
    const float orientation = Side(points[p], points[q], points[r]);
    for (uint32_t i = 0; i < points.size(); ++i) {
        if (i == p || i == q || i == r) continue;
        const float s1 = Side(points[p], points[q], points[i]), s2 = Side(points[q], points[r], points[i]),
                    s3 = Side(points[r], points[p], points[i]);
        if (orientation > 0 ? (s1 > 0 && s2 > 0 && s3 > 0) : (s1 < 0 && s2 < 0 && s3 < 0)) return true;
    }
    return false;
}

// A point strictly inside the segment c–j: the edge would run along two edges through it, and
// when both ends are on the hull it would cut through the visible area.
bool PassesThroughAPoint(const std::vector<AreaPoint>& points, uint32_t c, uint32_t j) {
    const AreaPoint &pc = points[c], &pj = points[j];
    for (uint32_t i = 0; i < points.size(); ++i) {
        if (i == c || i == j || Side(pc, pj, points[i]) != 0) continue;
        const float along = (points[i].a - pc.a) * (pj.a - pc.a) + (points[i].b - pc.b) * (pj.b - pc.b);
        const float length = (pj.a - pc.a) * (pj.a - pc.a) + (pj.b - pc.b) * (pj.b - pc.b);
        if (along > 0 && along < length) return true;
    }
    return false;
}

bool Listed(const std::vector<Edge>& edges, uint32_t u, uint32_t v) {
    return std::any_of(edges.begin(), edges.end(), [u, v](const Edge& e) {
        return (e.from == u && e.to == v) || (e.from == v && e.to == u);
    });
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
    // A hull of fewer than three points encloses nothing: the whole square is hidden.
    const auto n = static_cast<uint32_t>(hull.size() >= 3 ? hull.size() : 0);
    std::vector<AreaPoint> points(hull.begin(), hull.begin() + n);
    points.insert(points.end(), std::begin(kCorners), std::end(kCorners));
    std::vector<Edge> edges;
    if (n >= 3) {
        for (uint32_t k = 0; k + 1 < n; ++k) edges.push_back({k, k + 1});
        edges.push_back({0, n - 1});
    }
    const auto total = static_cast<uint32_t>(points.size());
    // A corner the hull already reaches is that hull point: as a second vertex there it would
    // see across the hull without crossing any of its edges.
    bool onHull[std::size(kCorners)] = {};
    for (uint32_t c = n; c < total; ++c)
        onHull[c - n] = std::any_of(points.begin(), points.begin() + n,
                                    [&](const AreaPoint& p) { return p.a == points[c].a && p.b == points[c].b; });
    for (uint32_t c = n; c < total; ++c) {
        if (onHull[c - n]) continue;
        for (uint32_t j = 0; j < total; ++j) {
            if (j == c || (j >= n && onHull[j - n]) || Listed(edges, c, j) || PassesThroughAPoint(points, c, j))
                continue;
            const bool blocked =
                std::any_of(edges.begin(), edges.end(), [&](const Edge& e) { return Crosses(points, e, c, j); });
            if (!blocked) edges.push_back({std::min(c, j), std::max(c, j)});
        }
    }
    // Each triangle once, from its two earliest edges; the hull's own outline is no hidden area.
    AreaTriangleList mesh;
    for (size_t first = 0; first < edges.size(); ++first) {
        for (size_t second = first + 1; second < edges.size(); ++second) {
            const Edge &e1 = edges[first], &e2 = edges[second];
            uint32_t shared, other;
            if (e2.from == e1.from || e2.from == e1.to) shared = e2.from, other = e2.to;
            else if (e2.to == e1.from || e2.to == e1.to) shared = e2.to, other = e2.from;
            else continue;
            if (other == e1.from || other == e1.to) continue;
            const uint32_t opposite = shared == e1.from ? e1.to : e1.from;
            auto closing = std::find_if(edges.begin() + static_cast<std::ptrdiff_t>(second) + 1, edges.end(),
                                        [&](const Edge& e) {
                                            return (e.from == opposite && e.to == other) ||
                                                   (e.from == other && e.to == opposite);
                                        });
            if (closing == edges.end()) continue;
            if (e1.from < n && e1.to < n && other < n) continue;
            if (EnclosesAnotherPoint(points, e1.from, e1.to, other)) continue;
            mesh.triangles.push_back({{Scaled(points[e1.from]), Scaled(points[e1.to]), Scaled(points[other])}});
        }
    }
    return mesh;
}

}  // namespace qarnix
