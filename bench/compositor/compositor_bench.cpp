// Time per display of the distortion passes on this machine's renderer, at the panel size of
// the headset (1440 × 2560), next to a plain textured full-screen copy measured in the same
// run: the single-projection eye-image pass, the dual-projection pass with overlays, and the
// panorama pass; besides, the dual pass of a frame in which no overlay layer drew (the
// targets known to be transparent). Rounds interleave the draws; each figure is the median
// over rounds.
// Ends with one line: distortion/copy single=<ratio> dual_overlays=<ratio> panorama=<ratio>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "framework/renderer.h"
#include "rendering/compositor/distortion_constants.h"
#include "rendering/compositor/distortion_draw.h"
#include "rendering/compositor/panorama_view.h"
#include "rendering/distortion_mesh.h"
#include "rendering/projection_quad.h"
#include "rendering/shaders/distortion_bindings.h"
#include "rendering/shaders/distortion_programs.h"

namespace {

using namespace qarnix;
using framework::kInvalidId;

// The render target and the copy source are both this size, so every printed time is per display
// of 1440 × 2560 pixels.
constexpr uint32_t kPanelWidth = 1440;
constexpr uint32_t kPanelHeight = 2560;
// With an odd count, Median picks a single middle value: with 7 rounds it is the value at sorted
// index 3.
constexpr int kRounds = 7;
// Each round times this many draws back to back and records their average, which smooths out
// one-off stalls.
constexpr int kDrawsPerRound = 2;

// A patterned RGBA8 texture, so that sampling reads real memory.
uint32_t PatternTexture(framework::Renderer& renderer, uint32_t width, uint32_t height, uint8_t alpha) {
    // The size is computed in size_t so the product is not evaluated in 32-bit arithmetic, where a
    // larger texture could wrap.
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* t = &texels[(size_t(y) * width + x) * 4];
            // The uint8_t casts wrap each channel modulo 256 (x = 40 gives 280, which stores 24),
            // so neighbouring texels differ and sampling cannot be served from one repeated
            // colour.
            t[0] = uint8_t(x * 7);
            t[1] = uint8_t(y * 5);
            t[2] = uint8_t((x + y) * 3);
            // Alpha is uniform over the whole texture: 255 for opaque images, and 96 or 0 for
            // overlays.
            t[3] = alpha;
        }
    framework::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    return renderer.CreateTexture(desc, texels.data());
}

// The width is the panel width or the panel height, chosen by eyeWidthFromDisplayWidth. The height
// scales that width by the ratio of the half-angle tangents, vertical over horizontal, from the
// side or front field of view. Equal angles give a ratio of 1, so height equals width.
uint32_t Size(const RenderParameters& p, bool side, uint32_t* height) {
    const uint32_t width = p.eyeWidthFromDisplayWidth ? kPanelWidth : kPanelHeight;
    const double ratio = side ? std::tan(p.sideVerticalFov / 2.0) / std::tan(p.sideHorizontalFov / 2.0)
                              : std::tan(p.frontVerticalFov / 2.0) / std::tan(p.frontHorizontalFov / 2.0);
    *height = static_cast<uint32_t>(width * ratio);
    return width;
}

// One layout's inputs: eye images at the recommended sizes, overlays and constants.
struct LayoutInputs {
    LayoutInputs(framework::Renderer& renderer, const RenderParameters& parameters, bool overlaysWithContent)
        : renderer(renderer) {
        MakeProjectionQuads(parameters, quads);
        // images and overlays hold two entries, so this loop relies on projectionPlanesPerEye
        // being at most 2.
        const uint32_t planes = parameters.projectionPlanesPerEye;
        for (uint32_t plane = 0; plane < planes; ++plane) {
            uint32_t height = 0;
            // Plane 1 takes the side field of view and plane 0 the front one, which matches the
            // eyes[0].side and eyes[0].front slots filled in Draw.
            const uint32_t width = Size(parameters, plane == 1, &height);
            images[plane] = PatternTexture(renderer, width, height, 255);
            // An alpha of 0 makes every overlay texel fully transparent, while 96 gives overlays
            // that visibly blend.
            overlays[plane] = PatternTexture(renderer, width, height, overlaysWithContent ? 96 : 0);
        }
        // EyeConstants fills only as many entries as there are planes, and exactly
        // EyeConstantsBytes(planes) bytes are uploaded from the array.
        DistortionPlaneConstants constants[2];
        EyeConstants(quads, 0, planes, constants);
        buffer = renderer.CreateUniformBuffer(EyeConstantsBytes(planes));
        renderer.UpdateBuffer(buffer, 0, EyeConstantsBytes(planes), constants);
        float matrix[16];
        // The orientation is fixed, so every timed draw of a pass does identical work.
        const float orientation[4] = {0.0f, 0.2f, 0.0f, 0.98f};
        InverseViewMatrix(orientation, matrix);
        inverseView = renderer.CreateUniformBuffer(sizeof matrix);
        renderer.UpdateBuffer(inverseView, 0, sizeof matrix, matrix);
    }
    ~LayoutInputs() {
        for (uint32_t id : images) renderer.RemoveTexture(id);
        for (uint32_t id : overlays) renderer.RemoveTexture(id);
        renderer.RemoveUniformBuffer(buffer);
        renderer.RemoveUniformBuffer(inverseView);
    }
    // The result describes one distortion pass over the shared mesh. Only eye 0's images are
    // filled in, and both panorama slots name the same texture. The uniform buffers are
    // referenced, not copied.
    DistortionDraw Draw(uint32_t target, const DistortionMeshBuffers& mesh, bool dual, bool panorama,
                        bool overlays, uint32_t panoramaImage) const {
        DistortionDraw draw;
        draw.variant = {false, dual, panorama, overlays};
        draw.target = target;
        draw.mesh = mesh;
        draw.eyes[0].front = {images[0], this->overlays[0], {1.0f, 1.0f}, false};
        draw.eyes[0].side = {images[1], this->overlays[1], {1.0f, 1.0f}, false};
        draw.panorama[0] = draw.panorama[1] = panoramaImage;
        draw.constants.buffer = buffer;
        draw.inverseView.buffer = inverseView;
        return draw;
    }
    // The destructor frees resources through this reference, so the renderer must outlive the
    // object.
    framework::Renderer& renderer;
    ProjectionQuad quads[kMaxViews]{};
    uint32_t images[2] = {kInvalidId, kInvalidId};
    uint32_t overlays[2] = {kInvalidId, kInvalidId};
    uint32_t buffer = kInvalidId;
    uint32_t inverseView = kInvalidId;
};

// The argument is taken by value, so only the copy is sorted. It needs at least one value; for an
// even count it returns the upper of the two middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    auto renderer = framework::Renderer::Create();
    if (!renderer) {
        std::fprintf(stderr, "bench_compositor: no OpenGL renderer\n");
        return 1;
    }
    // The lock is declared before every object that frees renderer resources, so their destructors
    // also run under it, and the renderer itself outlives them all.
    std::lock_guard<framework::RendererMutex> lock(renderer->Mutex());
    DistortionPrograms programs(*renderer);

    RenderParameters dualParameters = kDualProjectionDefaults;
    ProjectionQuad meshQuads[kMaxViews];
    // The mesh is built from the dual-projection quads, and its buffers serve every pass, the
    // single-projection one included.
    MakeProjectionQuads(dualParameters, meshQuads);
    DistortionMesh mesh(*renderer, meshQuads, &dualParameters, QARNIX_SDK_DIR "/");
    // The mesh is loaded for a 63.5 mm IPD; if it does not load, the benchmark exits with 1 before
    // timing anything.
    if (!mesh.Load("rev1", 63.5f)) {
        std::fprintf(stderr, "bench_compositor: rev1.mesh did not load\n");
        return 1;
    }
    const DistortionMeshBuffers buffers = mesh.GetMeshForIpd(63.5f);

    framework::TextureDesc targetDesc;
    targetDesc.width = kPanelWidth;
    targetDesc.height = kPanelHeight;
    // The target must be a render target, because every pass binds it for drawing.
    targetDesc.renderTarget = true;
    const uint32_t target = renderer->CreateTexture(targetDesc);
    const uint32_t copySource = PatternTexture(*renderer, kPanelWidth, kPanelHeight, 255);
    const uint32_t panorama = PatternTexture(*renderer, 4096, 2048, 255);
    LayoutInputs single(*renderer, kSingleProjectionDefaults, false);
    LayoutInputs dual(*renderer, kDualProjectionDefaults, true);

    // The copy program's source and sampler are bound once, before timing, so the timed copy pass
    // only binds the target and the program and draws.
    const uint32_t copyProgram = programs.Copy();
    renderer->SetTexture(copyProgram, bindings::kCopySource, copySource);
    renderer->SetSampler(copyProgram, bindings::kTextureSampler, programs.ImageSampler());
    // ms collects one per-draw average per round.
    struct Pass {
        const char* name;
        std::function<bool()> draw;
        std::vector<double> ms;
    };
    std::vector<Pass> passes = {
        {"copy",
         [&] {
             // The && chain stops at the first failing step and reports false. The draw submits
             // three vertices with no vertex buffer bound.
             return renderer->BindRenderTarget(target) && renderer->SetShader(copyProgram) &&
                    renderer->SetVertexBuffer(kInvalidId, kInvalidId) && renderer->Draw(3);
         }, {}},
        {"single", [&] { return DrawDistortion(*renderer, programs, single.Draw(target, buffers, false, false, false, panorama)); }, {}},
        {"dual_overlays", [&] { return DrawDistortion(*renderer, programs, dual.Draw(target, buffers, true, false, true, panorama)); }, {}},
        {"panorama", [&] { return DrawDistortion(*renderer, programs, dual.Draw(target, buffers, true, true, false, panorama)); }, {}},
        {"dual_no_layer", [&] { return DrawDistortion(*renderer, programs, dual.Draw(target, buffers, true, false, false, panorama)); }, {}},
    };
    // The return value is checked only in this warm-up; the timed loop below ignores it.
    for (Pass& pass : passes) {  // compile, upload, warm the caches
        if (!pass.draw()) {
            std::fprintf(stderr, "bench_compositor: the %s pass did not draw\n", pass.name);
            return 1;
        }
        renderer->Finish();
    }
    // Rounds are the outer loop, so drift over the run is spread across all passes rather than
    // falling on one.
    for (int round = 0; round < kRounds; ++round)
        for (Pass& pass : passes) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kDrawsPerRound; ++i) {
                pass.draw();
                // Finish inside the timed span makes each measurement include the draw's
                // completion, not just its submission.
                renderer->Finish();
            }
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            // Two draws taking 3.0 ms in total record 1.5 ms.
            pass.ms.push_back(elapsed.count() / kDrawsPerRound);
        }
    // passes[0] is the copy pass, and its median is the denominator of every ratio.
    const double copy = Median(passes[0].ms);
    for (const Pass& pass : passes)
        std::printf("%-14s %8.2f ms per %ux%u display, %5.2f x the copy\n", pass.name, Median(pass.ms), kPanelWidth,
                    kPanelHeight, Median(pass.ms) / copy);
    // Indices 1 to 3 are single, dual_overlays and panorama; dual_no_layer appears only in the
    // per-pass table above.
    std::printf("distortion/copy single=%.2f dual_overlays=%.2f panorama=%.2f\n", Median(passes[1].ms) / copy,
                Median(passes[2].ms) / copy, Median(passes[3].ms) / copy);
    // Only these three textures are removed here; the layout inputs, mesh and programs free their
    // own resources in their destructors.
    renderer->RemoveTexture(target);
    renderer->RemoveTexture(copySource);
    renderer->RemoveTexture(panorama);
    return 0;
}
