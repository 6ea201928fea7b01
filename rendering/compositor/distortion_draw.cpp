// Setting a distortion pass's bindings by name and drawing the mesh.
#include "rendering/compositor/distortion_draw.h"

#include <algorithm>
#include <cmath>

#include "rendering/shaders/distortion_bindings.h"

namespace qarnix {
namespace {

using framework::kInvalidId;
namespace b = bindings;

// Binding names of one plane of one eye in the pass's naming.
struct PlaneNames {
    const char* image;
    const char* overlay;
    const char* uvFactors;
    const char* linearFlag;  // null where the single-surface pass has one flag for all
};

constexpr PlaneNames kTwoDisplayNames[2] = {
    {b::kFrontColor, b::kOverlayFront, b::kFrontUvFactors, b::kFrontSRGB},
    {b::kSideColor, b::kOverlaySide, b::kSideUvFactors, b::kSideSRGB},
};
// [plane][eye]
constexpr PlaneNames kOneSurfaceNames[2][2] = {
    {{b::kBaseFL, b::kOverlayFL, b::kUvFactorsFL, nullptr}, {b::kBaseFR, b::kOverlayFR, b::kUvFactorsFR, nullptr}},
    {{b::kBaseSL, b::kOverlaySL, b::kUvFactorsSL, nullptr}, {b::kBaseSR, b::kOverlaySR, b::kUvFactorsSR, nullptr}},
};

float Flag(bool on) { return on ? 1.0f : 0.0f; }

void BindPlane(framework::Renderer& renderer, uint32_t program, const PlaneNames& names, const PlaneTextures& plane,
               bool panorama) {
    if (!panorama) {
        renderer.SetTexture(program, names.image, plane.image);
        renderer.SetConstant(program, names.uvFactors, plane.uvFactors, 2);
        if (names.linearFlag) {
            const float linear = Flag(plane.alreadyLinear);
            renderer.SetConstant(program, names.linearFlag, &linear, 1);
        }
    }
    renderer.SetTexture(program, names.overlay, plane.overlay);
}

bool BindBlock(framework::Renderer& renderer, uint32_t program, const char* bindingName, const ConstantsRange& range) {
    return renderer.SetUniformBuffer(program, b::LateLatchedBlock(bindingName), range.buffer, range.offset, range.bytes);
}

// The passes of a draw in order: a later pass draws over an earlier one where both draw.
struct Pass {
    uint32_t plane;
    bool both;
};
constexpr Pass kSinglePlanePasses[] = {{0, false}};
// The side plane, the front plane, then the mean where both cover.
constexpr Pass kDualPlanePasses[] = {{1, false}, {0, false}, {0, true}};
// Without side images: the front plane alone, over all it covers.
constexpr Pass kFrontPlanePass[] = {{0, false}};
constexpr uint32_t kMaxPasses = 3;
constexpr uint32_t kClipDistancesPerPlane = 4;

// Every pixel no pass draws: black, as a pass encodes it (the fade applies to alpha alone).
void UncoveredColor(float fadeMultiplier, float rgba[4]) {
    const double x = std::clamp(static_cast<double>(fadeMultiplier), 0.0, 1.0);
    rgba[0] = rgba[1] = rgba[2] = 0.0f;
    rgba[3] = static_cast<float>(x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
}

// Binds what one program of the draw reads; false when its constants cannot be bound.
bool BindProgram(framework::Renderer& renderer, DistortionPrograms& programs, const DistortionDraw& draw,
                 const DistortionVariant& variant, uint32_t program) {
    const uint32_t planes = variant.dual ? 2 : 1;
    if (variant.oneSurface) {
        for (uint32_t plane = 0; plane < planes; ++plane)
            for (uint32_t eye = 0; eye < 2; ++eye) {
                const EyeTextures& textures = draw.eyes[eye];
                BindPlane(renderer, program, kOneSurfaceNames[plane][eye], plane == 0 ? textures.front : textures.side,
                          variant.panorama);
            }
        const float linear = Flag(draw.eyes[0].front.alreadyLinear);
        renderer.SetConstant(program, b::kSRGB, &linear, 1);
    } else {
        const EyeTextures& textures = draw.eyes[draw.eye % 2];
        for (uint32_t plane = 0; plane < planes; ++plane)
            BindPlane(renderer, program, kTwoDisplayNames[plane], plane == 0 ? textures.front : textures.side,
                      variant.panorama);
    }
    const char* constantsName = variant.oneSurface ? b::kLeftParams : b::kDistortionParams;
    if (draw.latched.bind) {
        if (!draw.latched.bind(program, variant.panorama)) return false;
    } else if (!BindBlock(renderer, program, constantsName, draw.constants) ||
               (variant.panorama && !BindBlock(renderer, program, b::kInvViewMatrix, draw.inverseView))) {
        return false;
    }
    if (variant.panorama) {
        if (variant.oneSurface) {
            renderer.SetTexture(program, b::kEquirectTexL, draw.panorama[0]);
            renderer.SetTexture(program, b::kEquirectTexR, draw.panorama[1]);
        } else {
            renderer.SetTexture(program, b::kEquirectTex, draw.panorama[draw.eye % 2]);
        }
        const float linear = Flag(draw.panoramaLinear);
        renderer.SetConstant(program, b::kPanoramaSRGB, &linear, 1);
        renderer.SetConstant(program, b::kEquirectUvFactors, draw.panoramaUvFactors, 2);
    }
    renderer.SetConstant(program, b::kFlipY, &draw.flipY, 1);
    renderer.SetConstant(program, b::kFadeMultiplier, &draw.fadeMultiplier, 1);
    const float sideImage = Flag(draw.sideImages);
    renderer.SetConstant(program, b::kSideImage, &sideImage, 1);
    renderer.SetSampler(program, b::kTextureSampler, programs.ImageSampler());
    if (variant.panorama) {
        renderer.SetSampler(program, variant.oneSurface ? b::kEquirectTexL : b::kEquirectTex, programs.PanoramaSampler());
        if (variant.oneSurface) renderer.SetSampler(program, b::kEquirectTexR, programs.PanoramaSampler());
    }
    return true;
}

}  // namespace

bool DrawDistortion(framework::Renderer& renderer, DistortionPrograms& programs, const DistortionDraw& draw) {
    std::lock_guard<framework::RendererMutex> lock(renderer.Mutex());
    DistortionVariant variant = draw.variant;
    const uint32_t planes = variant.dual ? 2 : 1;
    // An unbound overlay would sample as opaque black: without all targets, no overlays.
    for (uint32_t eye = 0; eye < 2; ++eye)
        for (uint32_t plane = 0; plane < planes; ++plane) {
            const bool drawn = variant.oneSurface || eye == draw.eye % 2;
            const PlaneTextures& textures = plane == 0 ? draw.eyes[eye].front : draw.eyes[eye].side;
            if (drawn && textures.overlay == kInvalidId) variant.overlays = false;
        }
    // Decoding and encoding again give back what was sampled: skip both while nothing is
    // faded or blended and every image is sRGB-encoded.
    variant.passthrough = !variant.panorama && !variant.overlays && draw.fadeMultiplier == 1.0f;
    for (uint32_t eye = 0; eye < 2; ++eye)
        for (uint32_t plane = 0; plane < planes; ++plane) {
            const bool drawn = variant.oneSurface || eye == draw.eye % 2;
            const PlaneTextures& textures = plane == 0 ? draw.eyes[eye].front : draw.eyes[eye].side;
            if (drawn && textures.alreadyLinear) variant.passthrough = false;
        }
    if (draw.mesh.VertexBufferID == kInvalidId || draw.mesh.IndexBufferID == kInvalidId ||
        (draw.constants.buffer == kInvalidId && !draw.latched.bind))
        return false;

    // One program per pass. A panorama pass draws the same colour whichever plane covers a
    // pixel: without overlays to average, the pass over both planes adds nothing.
    // Overlays may still show on a side plane without an image: then every pass is drawn.
    const bool frontAlone = variant.dual && !draw.sideImages && !variant.panorama && !variant.overlays;
    const Pass* passes = frontAlone ? kFrontPlanePass : variant.dual ? kDualPlanePasses : kSinglePlanePasses;
    const uint32_t passCount = frontAlone ? 1 : variant.dual ? (variant.panorama && !variant.overlays ? 2 : 3) : 1;
    uint32_t passPrograms[kMaxPasses] = {};
    for (uint32_t i = 0; i < passCount; ++i) {
        DistortionVariant passVariant = variant;
        passVariant.plane = passes[i].plane;
        passVariant.both = passes[i].both;
        passPrograms[i] = programs.Distortion(passVariant);
        if (passPrograms[i] == kInvalidId || !BindProgram(renderer, programs, draw, passVariant, passPrograms[i]))
            return false;
    }
    if (draw.latched.bind && draw.latched.start && !draw.latched.start()) return false;

    if (!renderer.BindRenderTarget(draw.target)) return false;
    renderer.SetBlendMode(framework::BlendMode::Opaque);
    renderer.SetDepthTest(false, false);
    uint32_t width = 0, height = 0;
    if (!renderer.GetTextureSize(draw.target, &width, &height)) return false;
    const bool banded = draw.band.rows > 0;
    const uint32_t firstRow = banded ? draw.band.firstRow : 0, rows = banded ? draw.band.rows : height;
    float uncovered[4];
    UncoveredColor(draw.fadeMultiplier, uncovered);
    bool drawn = renderer.ClearRenderTargetRows(draw.target, uncovered, firstRow, rows);
    if (banded)
        renderer.SetScissor(true, 0, static_cast<int32_t>(firstRow), static_cast<int32_t>(width),
                            static_cast<int32_t>(rows));
    else
        renderer.SetScissor(false);
    for (uint32_t i = 0; i < passCount && drawn; ++i) {
        renderer.SetClipDistances(passes[i].both ? 2 * kClipDistancesPerPlane : kClipDistancesPerPlane);
        drawn = renderer.SetShader(passPrograms[i]) &&
                renderer.SetVertexBuffer(draw.mesh.VertexBufferID, programs.MeshLayout()) &&
                renderer.SetIndexBuffer(draw.mesh.IndexBufferID) &&
                renderer.DrawIndexed(draw.mesh.indexCount, 0, variant.oneSurface ? 2 : 1);
    }
    renderer.SetClipDistances(0);
    renderer.SetScissor(false);
    renderer.UnbindRenderTarget();
    return drawn;
}

}  // namespace qarnix
