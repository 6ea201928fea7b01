// Visible and hidden areas: ray projection, the hull of a tiny mesh computed by hand, the
// corner graph, and the areas of the meshes the SDK ships.
#include <cmath>

#include "rendering/distortion_mesh_area.h"
#include "tests/distortion_mesh/mesh_fixture.h"

namespace qarnix::testing {
namespace {

constexpr float kRightAngle = kPi / 2;
// Hull points are scaled by kAreaMargin on both axes, so areas scale by its square.
constexpr float kMargin2 = kAreaMargin * kAreaMargin;
// Area of the square from −1 to 1 on both axes.
constexpr float kSquareArea = 4.0f;

// A quad straight ahead, 90° by 90°: the ray (x, y, −1) of view 0 meets it at (x, y).
const ProjectionQuad kAhead = MakeProjectionQuad(0.0f, kRightAngle, kRightAngle);

// Puts the same direction in all three ray fields of the vertex, so every channel meets the quad
// at one point.
DistortionMeshVertex Ray(float x, float y, float z) { return {0, 0, {x, y, z}, {x, y, z}, {x, y, z}}; }

// Half the cross product of two edges; its sign gives the orientation and the absolute value gives
// the area.
float SignedArea(const AreaTriangle& t) {
    const auto& [p, q, r] = t.points;
    return 0.5f * ((q.a - p.a) * (r.b - p.b) - (q.b - p.b) * (r.a - p.a));
}
// Absolute values, so a triangle counts the same whichever way it winds.
float TotalArea(const AreaTriangleList& mesh) {
    float sum = 0;
    for (const auto& t : mesh.triangles) sum += std::fabs(SignedArea(t));
    return sum;
}
// Shoelace formula with the last point joined back to the first; for kTinyHull it gives 0.655.
float PolygonArea(const std::vector<AreaPoint>& polygon) {
    float twice = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& p = polygon[i];
        const auto& q = polygon[(i + 1) % polygon.size()];
        twice += p.a * q.b - q.a * p.b;
    }
    return std::fabs(twice) / 2;
}

TEST(AreaPoints, RaysMeetTheQuadOnlyAheadAndInside) {
    const struct {
        const char* what;
        DistortionMeshVertex vertex;
        uint32_t view;
        std::vector<std::pair<float, float>> points;
    } cases[] = {
        {"straight ahead", Ray(0, 0, -1), 0, {{0, 0}, {0, 0}, {0, 0}}},
        {"up and left", Ray(-0.5f, 0.25f, -1), 0, {{-0.5f, 0.25f}, {-0.5f, 0.25f}, {-0.5f, 0.25f}}},
        {"right eye mirrors x", Ray(-0.5f, 0.25f, -1), 1, {{0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.25f}}},
        {"longer ray, same point", Ray(-1.0f, 0.5f, -2), 0, {{-0.5f, 0.25f}, {-0.5f, 0.25f}, {-0.5f, 0.25f}}},
        {"parallel to the plane", Ray(1, 0, 0), 0, {}},
        {"behind the eye", Ray(0, 0, 1), 0, {}},
        {"outside the rectangle", Ray(1.5f, 0, -1), 0, {}},
        {"no direction", Ray(0.0005f, 0, 0), 0, {}},
        {"channels apart", {0, 0, {0.5f, 0, -1}, {0, 0, -1}, {-2, 0, -1}}, 0, {{0.5f, 0}, {0, 0}}},
    };
    // One vertex per call: a ray that misses yields no point, and in "channels apart" the channel
    // at x = −2 falls outside and is dropped while the other two are kept.
    for (const auto& c : cases) {
        const auto points = ProjectRaysOntoQuad(&c.vertex, 1, kAhead, c.view);
        ASSERT_EQ(points.size(), c.points.size()) << c.what;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].a, c.points[i].first, 1e-6) << c.what;
            EXPECT_NEAR(points[i].b, c.points[i].second, 1e-6) << c.what;
        }
    }
}

// Five points with distinct a; the hull found by hand is P0, P3, P4, P1 (P2 lies inside).
const std::vector<AreaPoint> kTiny = {{-0.6f, 0.1f}, {-0.2f, -0.5f}, {0.0f, 0.0f}, {0.3f, 0.6f}, {0.5f, -0.1f}};
// Clockwise from the point with the smallest a: the shoelace sum for this order is −1.31.
const std::vector<AreaPoint> kTinyHull = {kTiny[0], kTiny[3], kTiny[4], kTiny[1]};

void ExpectPoint(const AreaPoint& actual, const AreaPoint& expected, float scale) {
    EXPECT_FLOAT_EQ(actual.a, expected.a * scale);
    EXPECT_FLOAT_EQ(actual.b, expected.b * scale);
}

TEST(AreaHull, TinyMeshHullAndFanMatchTheHandComputedOnes) {
    const std::vector<AreaPoint> shuffled = {kTiny[3], kTiny[0], kTiny[4], kTiny[2], kTiny[1]};
    // The input is shuffled, yet the hull must come back in the same order and start.
    const auto hull = MonotoneChainHull(shuffled);
    ASSERT_EQ(hull.size(), kTinyHull.size());
    for (size_t i = 0; i < hull.size(); ++i) ExpectPoint(hull[i], kTinyHull[i], 1.0f);

    // A fan from the first hull point, scaled by kAreaMargin: four hull points give two triangles.
    const AreaTriangleList visible = VisibleAreaFromHull(hull);
    ASSERT_EQ(visible.TriangleCount(), 2u);
    const AreaPoint fan[2][3] = {{kTinyHull[0], kTinyHull[1], kTinyHull[2]}, {kTinyHull[0], kTinyHull[2], kTinyHull[3]}};
    for (int t = 0; t < 2; ++t)
        for (int p = 0; p < 3; ++p) ExpectPoint(visible.triangles[t].points[p], fan[t][p], kAreaMargin);
}

TEST(AreaHull, HiddenAreaFillsTheSquareAroundTheHull) {
    const struct {
        const char* what;
        std::vector<AreaPoint> hull;
        uint32_t triangles;
    } cases[] = {
        {"tiny hull", kTinyHull, 8},
        {"triangle hull stays open", {{-0.5f, -0.5f}, {0.0f, 0.5f}, {0.5f, -0.5f}}, 7},
        {"no hull", {}, 2},
        // The diagonal from corner (−1, −1) runs through two hull points and must not cut across.
        {"hull points in line with a corner",
         {{-0.25f, -0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.5f}, {0.0f, -0.75f}}, 9},
        {"hull point on a corner", {{-1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, -1.0f}, {-0.75f, -0.5f}}, 4},
        {"hull point on the square's edge", {{-1.0f, 0.5f}, {0.75f, 0.5f}, {0.25f, -0.5f}}, 6},
    };
    for (const auto& c : cases) {
        const AreaTriangleList hidden = HiddenAreaFromHull(c.hull);
        EXPECT_EQ(hidden.TriangleCount(), c.triangles) << c.what;
        // With fewer than three points there is no hull area, so the whole square is hidden, as
        // two triangles.
        const float hullArea = c.hull.size() >= 3 ? PolygonArea(c.hull) : 0.0f;
        EXPECT_NEAR(TotalArea(hidden), (kSquareArea - hullArea) * kMargin2, 1e-4) << c.what;
        for (const auto& t : hidden.triangles) {
            EXPECT_GT(std::fabs(SignedArea(t)), 1e-6) << c.what;
            // No hidden triangle lies over the hull: its centroid is outside the hull.
            const AreaPoint centroid{(t.points[0].a + t.points[1].a + t.points[2].a) / (3 * kAreaMargin),
                                     (t.points[0].b + t.points[1].b + t.points[2].b) / (3 * kAreaMargin)};
            if (c.hull.size() < 3) continue;
            bool inside = true;
            for (size_t i = 0; i < c.hull.size(); ++i) {
                const auto& p = c.hull[i];
                const auto& q = c.hull[(i + 1) % c.hull.size()];
                // For this clockwise hull a positive cross product puts the centroid on the outer
                // side of an edge; the centroid is inside only if no edge sees it that way.
                if ((q.a - p.a) * (centroid.b - p.b) - (q.b - p.b) * (centroid.a - p.a) > 0) inside = false;
            }
            EXPECT_FALSE(inside) << c.what;
        }
    }
    // Two points enclose no area, so there is no visible triangle.
    EXPECT_EQ(VisibleAreaFromHull({{0, 0}, {1, 1}}).TriangleCount(), 0u);
}

TEST_F(MeshTest, LoadedMeshGivesEachViewItsAreas) {
    // The tiny points as rays of a version-0 mesh, seen through the quad straight ahead.
    MeshBlock block = BlockWithVertices(3);
    // The three vertices from BlockWithVertices are replaced by the five tiny points as rays.
    block.vertices.clear();
    for (const auto& p : kTiny) block.vertices.push_back(Ray(p.a, p.b, -1));
    Write("tiny", Version0(block));
    // Every view looks through the quad straight ahead, so the projected points are kTiny itself.
    for (auto& quad : quads_) quad = kAhead;
    ASSERT_TRUE(mesh_->Load("tiny", 63.0f));
    const AreaTriangleList& left = mesh_->VisibleAreaMesh(0);
    ASSERT_EQ(left.TriangleCount(), 2u);
    ExpectPoint(left.triangles[0].points[0], kTinyHull[0], kAreaMargin);
    ExpectPoint(left.triangles[1].points[2], kTinyHull[3], kAreaMargin);
    for (uint32_t view = 0; view < kMaxViews; ++view) {
        // Every view's visible area equals the hand-computed hull, 0.655 × kMargin2.
        EXPECT_NEAR(TotalArea(mesh_->VisibleAreaMesh(view)), PolygonArea(kTinyHull) * kMargin2, 1e-5) << view;
        EXPECT_EQ(mesh_->HiddenAreaMesh(view).TriangleCount(), 8u) << view;
    }
    // The right eye sees the points mirrored.
    EXPECT_FLOAT_EQ(mesh_->VisibleAreaMesh(1).triangles[0].points[0].a, -kTiny[4].a * kAreaMargin);

    // With one plane per eye only views 0 and 1 get areas.
    RenderParameters single = kSingleProjectionDefaults;
    DistortionMesh singleMesh(*renderer_, quads_, &single, sdk_.string());
    ASSERT_TRUE(singleMesh.Load("tiny", 63.0f));
    // The single-projection parameters give only views 0 and 1 any areas.
    EXPECT_EQ(singleMesh.VisibleAreaMesh(1).TriangleCount(), 2u);
    EXPECT_EQ(singleMesh.VisibleAreaMesh(2).TriangleCount(), 0u);
    EXPECT_EQ(singleMesh.HiddenAreaMesh(3).TriangleCount(), 0u);
}

TEST_F(MeshTest, RaysOnAConeGiveOneHiddenTrianglePerHullEdge) {
    // Every ray on one cone puts every point on the hull: a crafted file's worst case.
    constexpr uint16_t kRays = 20000;
    MeshBlock block = BlockWithVertices(3);
    block.vertices.clear();
    // 20000 points on a circle of radius 0.9: every point lies on the hull.
    for (uint16_t i = 0; i < kRays; ++i) {
        const float angle = 2 * kPi * float(i) / kRays;
        block.vertices.push_back(Ray(0.9f * std::cos(angle), 0.9f * std::sin(angle), -1));
    }
    Write("cone", Version0(block));
    for (auto& quad : quads_) quad = kAhead;
    ASSERT_TRUE(mesh_->Load("cone", 63.0f));
    const AreaTriangleList& visible = mesh_->VisibleAreaMesh(0);
    const AreaTriangleList& hidden = mesh_->HiddenAreaMesh(0);
    EXPECT_GT(visible.TriangleCount(), 1000u);
    // With n hull points the fan has n − 2 triangles and the hidden area n + 4, one per hull edge
    // plus four: (n − 2) + 2 + 4.
    EXPECT_EQ(hidden.TriangleCount(), visible.TriangleCount() + 2 + 4);
    // Visible and hidden areas together cover the scaled square exactly once.
    EXPECT_NEAR(TotalArea(visible) + TotalArea(hidden), kSquareArea * kMargin2, 1e-3);
}

TEST(ShippedMeshes, EveryViewHasAVisibleAndAHiddenArea) {
    auto renderer = framework::Renderer::Create();
    ASSERT_NE(renderer, nullptr);
    RenderParameters parameters = kDualProjectionDefaults;
    ProjectionQuad quads[kMaxViews];
    MakeProjectionQuads(parameters, quads);
    for (const char* name : {"rev1", "rev3"}) {
        DistortionMesh mesh(*renderer, quads, &parameters, QARNIX_SDK_DIR);
        ASSERT_TRUE(mesh.Load(name, -1.0f)) << name;
        // Each shipped file must hold at least two IPDs.
        EXPECT_GE(mesh.LoadedIpds().size(), 2u) << name;
        for (uint32_t view = 0; view < kMaxViews; ++view) {
            const AreaTriangleList& visible = mesh.VisibleAreaMesh(view);
            const AreaTriangleList& hidden = mesh.HiddenAreaMesh(view);
            EXPECT_GT(visible.TriangleCount(), 2u) << name << " view " << view;
            EXPECT_GT(hidden.TriangleCount(), 4u) << name << " view " << view;
            // The two areas cover the (scaled) texture square exactly once.
            EXPECT_NEAR(TotalArea(visible) + TotalArea(hidden), kSquareArea * kMargin2, 1e-3) << name << view;
        }
    }
}

}  // namespace
}  // namespace qarnix::testing
