// The compiled distortion, preview and copy programs of one renderer, each variant compiled
// on first use, with the mesh's vertex layout and the samplers the passes use.
#pragma once

#include <cstdint>
#include <map>

#include "framework/renderer.h"

namespace qarnix {

// One distortion program: which arrangement, layout, image, whether overlays are blended, and
// which pass of the draw it is.
struct DistortionVariant {
    bool oneSurface = false;  // TD_: both eyes in one instanced draw
    bool dual = false;        // front and side plane
    bool panorama = false;
    bool overlays = true;
    // Nothing faded, blended or linear: pixels keep the images' encoding (eye images only).
    bool passthrough = false;
    // The pass of a draw: the plane it draws (0 front, 1 side), or both planes where both
    // cover the pixel (dual layout).
    uint32_t plane = 0;
    bool both = false;
    auto operator<=>(const DistortionVariant&) const = default;
};

enum class PreviewKind : uint32_t { SingleImage = 0, SideBySide = 1, Panorama = 2 };

class DistortionPrograms {
public:
    explicit DistortionPrograms(framework::Renderer& renderer);
    ~DistortionPrograms();
    DistortionPrograms(const DistortionPrograms&) = delete;
    DistortionPrograms& operator=(const DistortionPrograms&) = delete;

    // framework::kInvalidId when the program does not compile (reported by the renderer).
    uint32_t Distortion(const DistortionVariant& variant);
    uint32_t Preview(PreviewKind kind);
    uint32_t Copy();

    // Position, Tangent, Binormal, Normal of the 44-byte mesh vertex.
    uint32_t MeshLayout();
    uint32_t ImageSampler();     // bilinear, clamped to the edge
    uint32_t PanoramaSampler();  // bilinear, wrapping (the panorama's seam)

private:
    uint32_t Build(const char* defines, const char* vertexFile, const char* fragmentFile);

    framework::Renderer& renderer_;
    std::map<DistortionVariant, uint32_t> distortion_;
    std::map<PreviewKind, uint32_t> preview_;
    uint32_t copy_ = framework::kInvalidId;
    uint32_t layout_ = framework::kInvalidId;
    uint32_t imageSampler_ = framework::kInvalidId;
    uint32_t panoramaSampler_ = framework::kInvalidId;
};

}  // namespace qarnix
