// An independent CPU reference of the distortion passes: the mesh rasterised at pixel centres,
// each channel's ray met with the eye's planes exactly as written down (t, p, u, v), images
// sampled bilinearly, sRGB converted with the exact curves. Nothing here is shared with the
// shaders or the code that feeds them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "rendering/distortion_mesh_format.h"
#include "rendering/projection_quad.h"

namespace qarnix::testing {

// RGBA8 texels in storage order: row 0 is texture coordinate v = 0.
struct CpuImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> texels;
    std::array<double, 4> Bilinear(double u, double v, bool wrapU) const;
};

struct ReferencePlane {
    const ProjectionQuad* quad = nullptr;  // in the quads' own layout (vertical axis first)
    const CpuImage* image = nullptr;
    const CpuImage* overlay = nullptr;     // null: no overlay
    double uvFactors[2] = {1.0, 1.0};
    bool alreadyLinear = false;
};

struct ReferenceEye {
    ReferencePlane planes[2];  // front, side
};

struct ReferenceSetup {
    const std::vector<DistortionMeshVertex>* vertices = nullptr;
    const std::vector<uint16_t>* indices = nullptr;
    uint32_t width = 0;  // of the display surface
    uint32_t height = 0;
    bool oneSurface = false;  // both eyes side by side
    bool dual = false;
    uint32_t eye = 0;  // two displays: the eye shown
    ReferenceEye eyes[2];
    bool panorama = false;
    const CpuImage* panoramaImages[2] = {nullptr, nullptr};
    bool panoramaLinear = false;
    double inverseView[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major 3×3
    bool flipY = false;
    double fadeMultiplier = 1.0;
};

struct ReferencePixel {
    bool drawn = false;     // some triangle of the mesh covers the pixel centre
    bool nearEdge = false;  // a channel's point lies within a texel of a plane's border
    std::array<double, 4> rgba{};  // 0 … 255, as written to the 8-bit surface
    // Signed distance in texels of each channel's point from the front plane's border:
    // positive inside, negative outside.
    std::array<double, 3> frontMargin{};
    double sideMargin = -1.0;  // the least of the side plane's channel margins
};

// Pixels in storage order (row 0 at clip y = −1), width · height of them.
std::vector<ReferencePixel> RenderReference(const ReferenceSetup& setup);

double SrgbToLinear(double x);
double LinearToSrgb(double x);

}  // namespace qarnix::testing
