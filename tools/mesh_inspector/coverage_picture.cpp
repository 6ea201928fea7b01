// Rasterises area triangles and ray hits into a tile; the texture square is outlined.
#include "tools/mesh_inspector/coverage_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qarnix::tools {
namespace {

constexpr float kExtent = 1.1f;  // shows the 1.05 margin around the texture square
using Color = std::array<uint8_t, 3>;
constexpr Color kBackground{40, 40, 40}, kHidden{150, 40, 40}, kVisible{60, 170, 80}, kHit{255, 255, 255},
    kOutline{230, 200, 60};

// Maps area coordinates in [-kExtent, kExtent] onto a size-by-size square of the picture whose
// top-left pixel is (left, top). Y is flipped so that larger b is drawn higher.
struct Tile {
    Picture& picture;
    uint32_t left, top, size;

    // With size 320, a = -1 maps to 0.1 / 2.2 * 320 ≈ 14.5 and a = 1 maps to ≈ 305.5.
    float X(float a) const { return (a + kExtent) / (2 * kExtent) * static_cast<float>(size); }
    float Y(float b) const { return (kExtent - b) / (2 * kExtent) * static_cast<float>(size); }
    void Put(int x, int y, const Color& c) const {
        // Clips to the tile rather than the whole picture, so a triangle near the edge cannot
        // spill into the neighbouring view's tile.
        if (x < 0 || y < 0 || x >= static_cast<int>(size) || y >= static_cast<int>(size)) return;
        uint8_t* p = &picture.rgba[((top + y) * size_t{picture.width} + left + x) * 4];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
    void Fill(const AreaTriangle& t, const Color& c) const {
        float x[3], y[3];
        for (int i = 0; i < 3; ++i) x[i] = X(t.points[i].a), y[i] = Y(t.points[i].b);
        // Twice the signed screen area. Dividing the edge functions by it makes all three weights
        // non-negative inside the triangle, whatever the winding. A zero area is skipped to avoid
        // dividing by zero.
        const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area == 0) return;
        const int x0 = static_cast<int>(std::floor(std::min({x[0], x[1], x[2]})));
        const int x1 = static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]})));
        const int y0 = static_cast<int>(std::floor(std::min({y[0], y[1], y[2]})));
        const int y1 = static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]})));
        for (int py = y0; py <= y1; ++py) {
            for (int px = x0; px <= x1; ++px) {
                const float cx = static_cast<float>(px) + 0.5f, cy = static_cast<float>(py) + 0.5f;
                float w[3];
                for (int i = 0; i < 3; ++i) {
                    const int j = (i + 1) % 3, k = (i + 2) % 3;
                    // w[i] is the normalised edge function of the edge opposite vertex i, tested
                    // at the pixel centre; the three weights sum to 1.
                    w[i] = ((x[k] - x[j]) * (cy - y[j]) - (y[k] - y[j]) * (cx - x[j])) / area;
                }
                if (w[0] >= 0 && w[1] >= 0 && w[2] >= 0) Put(px, py, c);
            }
        }
    }
};

}  // namespace

// Painting order matters: background, then hidden, then visible over hidden, then ray hits, and
// the outline last so it stays on top.
void DrawCoverageTile(Picture& picture, uint32_t left, uint32_t top, uint32_t size, const AreaTriangleList& visible,
                      const AreaTriangleList& hidden, const std::vector<AreaPoint>& hits) {
    const Tile tile{picture, left, top, size};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) tile.Put(static_cast<int>(x), static_cast<int>(y), kBackground);
    for (const auto& t : hidden.triangles) tile.Fill(t, kHidden);
    for (const auto& t : visible.triangles) tile.Fill(t, kVisible);
    for (const auto& p : hits) tile.Put(static_cast<int>(tile.X(p.a)), static_cast<int>(tile.Y(p.b)), kHit);
    // X and Y are mirror images, so Y(1) equals X(-1) and Y(-1) equals X(1). The same lo and hi
    // therefore bound the texture square both across and down.
    const int lo = static_cast<int>(tile.X(-1)), hi = static_cast<int>(tile.X(1));
    for (int i = lo; i <= hi; ++i) {
        tile.Put(i, lo, kOutline), tile.Put(i, hi, kOutline);
        tile.Put(lo, i, kOutline), tile.Put(hi, i, kOutline);
    }
}

}  // namespace qarnix::tools
