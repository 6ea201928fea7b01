// Setting a distortion pass's bindings by name and drawing the mesh.
#include "rendering/compositor/distortion_draw.h"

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
    const uint32_t program = programs.Distortion(variant);
    if (program == kInvalidId || draw.mesh.VertexBufferID == kInvalidId || draw.mesh.IndexBufferID == kInvalidId ||
        (draw.constants.buffer == kInvalidId && !draw.bindLatched))
        return false;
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
    if (draw.bindLatched) {
        if (!draw.bindLatched(program, variant.panorama)) return false;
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
    renderer.SetSampler(program, b::kTextureSampler, programs.ImageSampler());
    if (variant.panorama) {
        renderer.SetSampler(program, variant.oneSurface ? b::kEquirectTexL : b::kEquirectTex, programs.PanoramaSampler());
        if (variant.oneSurface) renderer.SetSampler(program, b::kEquirectTexR, programs.PanoramaSampler());
    }
    if (!renderer.BindRenderTarget(draw.target)) return false;
    renderer.SetBlendMode(framework::BlendMode::Opaque);
    renderer.SetDepthTest(false, false);
    uint32_t width = 0, height = 0;
    if (draw.band.rows > 0 && renderer.GetTextureSize(draw.target, &width, &height))
        renderer.SetScissor(true, 0, static_cast<int32_t>(draw.band.firstRow), static_cast<int32_t>(width),
                            static_cast<int32_t>(draw.band.rows));
    else
        renderer.SetScissor(false);
    const bool drawn = renderer.SetShader(program) && renderer.SetVertexBuffer(draw.mesh.VertexBufferID, programs.MeshLayout()) &&
                       renderer.SetIndexBuffer(draw.mesh.IndexBufferID) &&
                       renderer.DrawIndexed(draw.mesh.indexCount, 0, variant.oneSurface ? 2 : 1);
    renderer.SetScissor(false);
    renderer.UnbindRenderTarget();
    return drawn;
}

}  // namespace qarnix
