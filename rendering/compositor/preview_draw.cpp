// Binding and drawing the preview pass.
#include "rendering/compositor/preview_draw.h"

#include "rendering/compositor/vr_rendering_compositor.h"
#include "rendering/shaders/distortion_bindings.h"

namespace qarnix {
namespace {

using framework::kInvalidId;
namespace b = bindings;

// Scales UVs to the part of the texture the view fills. For example, a 1280×720 view in a
// 2048×1024 texture gives 0.625 and 0.703125. A missing texture or any zero size leaves 1, 1.
void UvFactors(framework::Renderer& renderer, const FrameViewTexture& view, float out[2]) {
    uint32_t width = 0, height = 0;
    out[0] = out[1] = 1.0f;
    if (view.textureId != kInvalidId && renderer.GetTextureSize(view.textureId, &width, &height) && width > 0 &&
        height > 0 && view.width > 0 && view.height > 0) {
        out[0] = static_cast<float>(view.width) / static_cast<float>(width);
        out[1] = static_cast<float>(view.height) / static_cast<float>(height);
    }
}

}  // namespace

bool DrawPreviewPass(framework::Renderer& renderer, DistortionPrograms& programs, const PreviewDraw& preview) {
    if (!preview.frame) return false;
    const FrameRecord& frame = *preview.frame;
    // Panorama wins over the source setting. Otherwise the preview is side-by-side or one eye's
    // image, and any other source draws nothing.
    PreviewKind kind = PreviewKind::SingleImage;
    if (preview.panorama) kind = PreviewKind::Panorama;
    else if (preview.source == kDrawViewSideBySide) kind = PreviewKind::SideBySide;
    else if (preview.source != kDrawViewLeftImage && preview.source != kDrawViewRightImage) return false;
    const uint32_t program = programs.Preview(kind);
    if (program == kInvalidId) return false;

    // openGl is the inverse of NeedsFlipY, and the shared FlipY constant is always set to 0 for
    // the preview.
    const float openGl = NeedsFlipY(frame) ? 0.0f : 1.0f, flipY = 0.0f;
    float factors[2];
    // Factors come from the right view only when the source is the right image; panorama and
    // side-by-side use view 0's.
    UvFactors(renderer, frame.views[preview.source == kDrawViewRightImage ? 1 : 0], factors);
    switch (kind) {
    case PreviewKind::Panorama:
        // Only the first panorama texture is used; without it nothing is drawn.
        if (frame.panorama[0].textureId == kInvalidId) return false;
        renderer.SetTexture(program, b::kEquirectTex, frame.panorama[0].textureId);
        renderer.SetTexture(program, b::kPreviewOverlayFrontL, preview.overlays[0]);
        renderer.SetTexture(program, b::kPreviewOverlayFrontR, preview.overlays[1]);
        // Sixteen floats starting at normal are sent as each eye's front-plane constants.
        renderer.SetConstant(program, b::kPreviewLeftParams, &preview.frontPlanes[0].normal[0], 16);
        renderer.SetConstant(program, b::kPreviewRightParams, &preview.frontPlanes[1].normal[0], 16);
        renderer.SetConstant(program, b::kPreviewInvViewMatrix, preview.inverseView, 16);
        renderer.SetSampler(program, b::kEquirectTex, programs.PanoramaSampler());
        break;
    case PreviewKind::SideBySide:
        // Both eyes' images must exist, else nothing is drawn and no target is bound.
        if (frame.views[0].textureId == kInvalidId || frame.views[1].textureId == kInvalidId) return false;
        renderer.SetTexture(program, b::kPreviewBaseLeft, frame.views[0].textureId);
        renderer.SetTexture(program, b::kPreviewBaseRight, frame.views[1].textureId);
        break;
    case PreviewKind::SingleImage: {
        const uint32_t image = frame.views[preview.source == kDrawViewRightImage ? 1 : 0].textureId;
        if (image == kInvalidId) return false;
        renderer.SetTexture(program, b::kPreviewBase, image);
        break;
    }
    }
    renderer.SetConstant(program, b::kPreviewOpenGL, &openGl, 1);
    renderer.SetConstant(program, b::kFlipY, &flipY, 1);
    renderer.SetConstant(program, b::kPreviewFrontUvFactors, factors, 2);
    renderer.SetSampler(program, b::kTextureSampler, programs.ImageSampler());
    // Bindings are set before the target is bound. A failed bind returns false before any draw.
    if (!renderer.BindRenderTarget(preview.target)) return false;
    renderer.SetBlendMode(framework::BlendMode::Opaque);
    renderer.SetDepthTest(false, false);
    renderer.SetScissor(false);
    // Three vertices are drawn with no vertex buffer bound, so their positions can come only from
    // the shader.
    const bool drawn = renderer.SetShader(program) && renderer.SetVertexBuffer(kInvalidId, kInvalidId) &&
                       renderer.Draw(3);
    // The target is unbound whether or not the draw succeeded.
    renderer.UnbindRenderTarget();
    return drawn;
}

}  // namespace qarnix
