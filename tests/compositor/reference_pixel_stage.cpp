// The CPU reference of the distortion passes.
#include "tests/compositor/reference_pixel_stage.h"

#include <algorithm>
#include <cmath>

namespace qarnix::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Used as the texel count for the border tests when a plane has neither an image nor an overlay.
constexpr double kNominalTexels = 256.0;

using Vec3 = std::array<double, 3>;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 FromFloats(const float* f) { return {f[0], f[1], f[2]}; }
Vec3 Normalized(const Vec3& a) {
    const double n = std::sqrt(Dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

int Clamp(int i, int n) { return std::min(std::max(i, 0), n - 1); }
// Gives a non-negative remainder, so Wrap(−1, 8) = 7, whereas Clamp(−1, 8) = 0.
int Wrap(int i, int n) { return ((i % n) + n) % n; }

// Where one channel's ray meets a plane, as written: t, p, u, v.
struct ChannelPoint {
    double u;
    double v;
};

ChannelPoint MeetPlane(const ProjectionQuad& quad, const Vec3& ray) {
    // The ray's z is negated before it meets the plane. t is where the ray reaches the plane at
    // the quad's distance along its normal.
    const Vec3 d{ray[0], ray[1], -ray[2]};
    const Vec3 n = FromFloats(quad.normal), origin = FromFloats(quad.origin);
    const double t = -quad.distance / Dot(n, d);
    // When t is not positive, p keeps the fixed point (−1, −1, −1) instead of an intersection.
    Vec3 p{-1.0, -1.0, -1.0};
    if (t > 0) p = {t * d[0] - origin[0], t * d[1] - origin[1], t * d[2] - origin[2]};
    const Vec3 h = FromFloats(quad.horizontal), v = FromFloats(quad.vertical);
    // u is p's component along the horizontal axis divided by width, and v its component along the
    // vertical axis divided by height.
    return {Dot({p[0] / quad.width, p[1] / quad.width, p[2] / quad.width}, h),
            Dot({p[0] / quad.height, p[1] / quad.height, p[2] / quad.height}, v)};
}

bool Inside(double x) { return x >= 0.0 && x <= 1.0; }

// Within a texel of the rectangle's border (on either side).
bool NearBorder(double x, double texels) { return std::min(std::fabs(x), std::fabs(1.0 - x)) * texels < 1.0; }

struct PlaneResult {
    bool covered = false;
    bool nearEdge = false;
    std::array<bool, 3> channelInside{};
    std::array<double, 3> margin{};
    Vec3 color{};
    Vec3 overlayColor{};
    Vec3 overlayAlpha{};
};

PlaneResult EvaluatePlane(const ReferencePlane& plane, const Vec3 rays[3], bool flipY, bool sampleImage) {
    PlaneResult result;
    ChannelPoint points[3];
    // Without an eye image (panoramas) the border is judged at the overlay's resolution.
    const CpuImage* sized = plane.image ? plane.image : plane.overlay;
    // Example: an image 512 wide with uvFactors[0] = 0.5 spans 256 texels of the plane.
    const double texelsU = sized ? sized->width * plane.uvFactors[0] : kNominalTexels;
    const double texelsV = sized ? sized->height * plane.uvFactors[1] : kNominalTexels;
    result.covered = true;
    for (int c = 0; c < 3; ++c) {
        points[c] = MeetPlane(*plane.quad, rays[c]);
        result.channelInside[c] = Inside(points[c].u) && Inside(points[c].v);
        // The margin is positive inside and negative outside, taken on the nearer of the u and v
        // borders. Example: u = 0.01 over 256 texels gives 2.56.
        result.margin[c] = std::min(std::min(points[c].u, 1.0 - points[c].u) * texelsU,
                                    std::min(points[c].v, 1.0 - points[c].v) * texelsV);
        result.covered = result.covered && result.channelInside[c];
        result.nearEdge = result.nearEdge || NearBorder(points[c].u, texelsU) || NearBorder(points[c].v, texelsV);
    }
    // A plane counts only if all three channels' points fall inside it; otherwise its colours stay
    // zero.
    if (!result.covered) return result;
    for (int c = 0; c < 3; ++c) {
        const double u = points[c].u, v = points[c].v;
        if (sampleImage) {
            // flipY mirrors only the eye image's v; the overlay is always read at v.
            const double imageV = flipY ? 1.0 - v : v;
            // Each colour channel takes its own channel from the texel at its own ray's point,
            // which reproduces the per-channel distortion.
            const auto texel = plane.image->Bilinear(u * plane.uvFactors[0], imageV * plane.uvFactors[1], false);
            result.color[c] = plane.alreadyLinear ? texel[c] : SrgbToLinear(texel[c]);
        }
        if (plane.overlay) {
            // The overlay targets are stored bottom row first: read at v. They cover the whole
            // plane whatever part of its texture the eye image fills. Their colours are
            // sRGB-encoded like the eye images.
            const auto o = plane.overlay->Bilinear(u, v, false);
            result.overlayColor[c] = SrgbToLinear(o[c]);
            result.overlayAlpha[c] = o[3];
        }
    }
    return result;
}

Vec3 PanoramaColor(const ReferenceSetup& setup, const CpuImage& image, const Vec3 rays[3]) {
    Vec3 color{};
    for (int c = 0; c < 3; ++c) {
        const Vec3 d = Normalized({rays[c][0], rays[c][1], -rays[c][2]});
        const double* m = setup.inverseView;
        const Vec3 turned = Normalized({m[0] * d[0] + m[1] * d[1] + m[2] * d[2], m[3] * d[0] + m[4] * d[1] + m[5] * d[2],
                                        m[6] * d[0] + m[7] * d[1] + m[8] * d[2]});
        // Maps the turned direction to equirectangular coordinates. Example: (0, 0, 1) gives u =
        // 0.5, and since acos(0) / π = 0.5, v = 0.5. The floor on the next line wraps u into [0,
        // 1).
        double u = std::atan2(turned[0], turned[2]) / (2 * kPi) + 0.5;
        u -= std::floor(u);
        // The clamp keeps acos within its domain when rounding pushes |y| slightly past 1.
        double v = 1.0 - std::acos(std::clamp(turned[1], -1.0, 1.0)) / kPi;
        if (setup.flipY) v = 1.0 - v;
        // u wraps so that samples at the seam blend across it, while v is clamped.
        const double texel = image.Bilinear(u, v, true)[c];
        color[c] = setup.panoramaLinear ? texel : SrgbToLinear(texel);
    }
    return color;
}

// Every pixel reaching here is marked drawn. For a panorama, any zero ray yields a drawn pixel
// with zero colour and zero alpha.
ReferencePixel ShadePixel(const ReferenceSetup& setup, uint32_t eye, const Vec3 rays[3]) {
    ReferencePixel pixel;
    pixel.drawn = true;
    if (setup.panorama && (Dot(rays[0], rays[0]) == 0 || Dot(rays[1], rays[1]) == 0 || Dot(rays[2], rays[2]) == 0))
        return pixel;  // transparent black
    const ReferenceEye& eyeSetup = setup.eyes[eye];
    const int planes = setup.dual ? 2 : 1;
    PlaneResult results[2];
    int covering = 0;
    for (int p = 0; p < planes; ++p) {
        // For panoramas the planes are evaluated without sampling the image: only coverage,
        // margins and overlays are used.
        results[p] = EvaluatePlane(eyeSetup.planes[p], rays, setup.flipY, !setup.panorama);
        pixel.nearEdge = pixel.nearEdge || results[p].nearEdge;
        covering += results[p].covered ? 1 : 0;
    }
    pixel.frontMargin = results[0].margin;
    // Without a side plane, sideMargin keeps its default of −1.
    if (setup.dual) pixel.sideMargin = std::min({results[1].margin[0], results[1].margin[1], results[1].margin[2]});
    Vec3 color{}, overlayColor{}, overlayAlpha{};
    for (int p = 0; p < planes; ++p) {
        if (!results[p].covered) continue;
        for (int c = 0; c < 3; ++c) {
            // Covering planes are weighted equally: when both cover, each contributes half.
            color[c] += results[p].color[c] / covering;
            overlayColor[c] += results[p].overlayColor[c] / covering;
            overlayAlpha[c] += results[p].overlayAlpha[c] / covering;
        }
    }
    // The panorama colour replaces the plane colour only where some plane covers the pixel; the
    // overlays still come from the planes.
    if (covering > 0 && setup.panorama) color = PanoramaColor(setup, *setup.panoramaImages[eye], rays);
    for (int c = 0; c < 3; ++c) {
        // The overlay is composited over the colour per channel with its own alpha, in linear
        // space. Uncovered pixels keep a zero colour.
        if (covering > 0) color[c] = overlayColor[c] * overlayAlpha[c] + color[c] * (1.0 - overlayAlpha[c]);
        // The fade scales the linear colour before encoding. Alpha is LinearToSrgb(fade), so a
        // fade of 1 gives 255 even on uncovered pixels.
        pixel.rgba[c] = 255.0 * LinearToSrgb(color[c] * setup.fadeMultiplier);
    }
    pixel.rgba[3] = 255.0 * LinearToSrgb(setup.fadeMultiplier);
    return pixel;
}

struct ScreenVertex {
    double x, y;  // pixels, y from the first stored row
    Vec3 rays[3];
};

ScreenVertex Place(const ReferenceSetup& setup, uint32_t eye, const DistortionMeshVertex& vertex) {
    const double sign = eye == 0 ? 1.0 : -1.0;
    // The mesh's y becomes clip x and its x becomes clip y. On one surface each eye is squeezed
    // into half: eye 0 covers clip x in [−1, 0] and eye 1 covers [0, 1] as y runs from −1 to 1.
    const double clipX = setup.oneSurface ? -sign * (0.5 * vertex.y + 0.5) : -sign * vertex.y;
    const double clipY = vertex.x;
    ScreenVertex out;
    // Clip −1 maps to pixel 0 and clip 1 to the full width or height, with y counted from the
    // first stored row.
    out.x = (clipX + 1.0) / 2.0 * setup.width;
    out.y = (clipY + 1.0) / 2.0 * setup.height;
    const float* rays[3] = {vertex.red, vertex.green, vertex.blue};
    // The right eye mirrors the x of every ray along with its screen position.
    for (int c = 0; c < 3; ++c) out.rays[c] = {sign * rays[c][0], rays[c][1], rays[c][2]};
    return out;
}

double Edge(const ScreenVertex& a, const ScreenVertex& b, double x, double y) {
    // Twice the signed area of the triangle a, b and the point; its sign follows the winding.
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

void RasteriseEye(const ReferenceSetup& setup, uint32_t eye, std::vector<ReferencePixel>& pixels) {
    const auto& vertices = *setup.vertices;
    const auto& indices = *setup.indices;
    // Indices are read as triples, and any trailing one or two indices are ignored.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const ScreenVertex a = Place(setup, eye, vertices[indices[i]]);
        const ScreenVertex b = Place(setup, eye, vertices[indices[i + 1]]);
        const ScreenVertex c = Place(setup, eye, vertices[indices[i + 2]]);
        const double area = Edge(a, b, c.x, c.y);
        // Zero-area triangles are skipped, which also keeps the divisions below defined.
        if (area == 0) continue;
        // The bounding box is widened to whole pixels and clamped to the surface.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min<int>(setup.width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min<int>(setup.height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                ReferencePixel& pixel = pixels[size_t(y) * setup.width + x];
                // The first triangle to cover a pixel centre shades it, so centres on shared edges
                // are shaded once.
                if (pixel.drawn) continue;
                const double px = x + 0.5, py = y + 0.5;
                // Dividing by the signed area makes all three weights non-negative inside the
                // triangle, whatever its winding.
                const double wa = Edge(b, c, px, py) / area, wb = Edge(c, a, px, py) / area,
                             wc = Edge(a, b, px, py) / area;
                // The small tolerance keeps centres that lie exactly on an edge.
                if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9) continue;
                Vec3 rays[3];
                for (int k = 0; k < 3; ++k)
                    for (int j = 0; j < 3; ++j)
                        rays[k][j] = wa * a.rays[k][j] + wb * b.rays[k][j] + wc * c.rays[k][j];
                pixel = ShadePixel(setup, eye, rays);
            }
    }
}

}  // namespace

// Texel centres sit at (i + 0.5) / size. Example: u = 0 with width 4 gives x = −0.5, ix = −1 and
// fx = 0.5; clamping sends both taps to texel 0. Results are in 0 … 1.
std::array<double, 4> CpuImage::Bilinear(double u, double v, bool wrapU) const {
    const double x = u * width - 0.5, y = v * height - 0.5;
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    std::array<double, 4> out{};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int tx = wrapU ? Wrap(ix + dx, int(width)) : Clamp(ix + dx, int(width));
            const int ty = Clamp(iy + dy, int(height));
            const double w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const uint8_t* texel = &texels[(size_t(ty) * width + tx) * 4];
            for (int c = 0; c < 4; ++c) out[c] += w * texel[c] / 255.0;
        }
    return out;
}

double SrgbToLinear(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

double LinearToSrgb(double x) {
    x = std::clamp(x, 0.0, 1.0);
    // The input is clamped to [0, 1] first, so values pushed over 1 by overlays or fade encode as
    // 1.
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

std::vector<ReferencePixel> RenderReference(const ReferenceSetup& setup) {
    // Every pixel starts undrawn. On one surface both eyes are rasterised into the same pixels;
    // otherwise only setup.eye is.
    std::vector<ReferencePixel> pixels(size_t(setup.width) * setup.height);
    if (setup.oneSurface) {
        RasteriseEye(setup, 0, pixels);
        RasteriseEye(setup, 1, pixels);
    } else {
        RasteriseEye(setup, setup.eye, pixels);
    }
    return pixels;
}

}  // namespace qarnix::testing
