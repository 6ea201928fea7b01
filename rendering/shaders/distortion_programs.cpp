// Composing program sources from the built-in GLSL files and compiling each variant once.
#include "rendering/shaders/distortion_programs.h"

#include <cstddef>
#include <string>

#include "rendering/distortion_mesh_format.h"
#include "rendering/shaders/shader_sources.h"

namespace qarnix {
namespace {

using framework::kInvalidId;

// Prepended first, as GLSL requires #version before any other directive.
constexpr const char* kVersion = "#version 450 core\n";
constexpr const char* kCommonFile = "common.glsl";

// Every flag is defined, to 1 or 0, never left undefined.
std::string Define(const char* name, bool on) { return std::string("#define ") + name + (on ? " 1\n" : " 0\n"); }

}  // namespace

DistortionPrograms::DistortionPrograms(framework::Renderer& renderer) : renderer_(renderer) {}

DistortionPrograms::~DistortionPrograms() {
    // Releases everything this object created on the renderer it was given.
    for (const auto& [variant, program] : distortion_) renderer_.RemoveShader(program);
    for (const auto& [kind, program] : preview_) renderer_.RemoveShader(program);
    renderer_.RemoveShader(copy_);
    renderer_.RemoveVertexLayout(layout_);
    renderer_.RemoveSampler(imageSampler_);
    renderer_.RemoveSampler(panoramaSampler_);
}

// Both stages get the same prefix of version, defines and common code; a missing source file gives
// kInvalidId without calling the renderer.
uint32_t DistortionPrograms::Build(const char* defines, const char* vertexFile, const char* fragmentFile) {
    const char* common = shaders::ShaderSource(kCommonFile);
    const char* vertex = shaders::ShaderSource(vertexFile);
    const char* fragment = shaders::ShaderSource(fragmentFile);
    if (!common || !vertex || !fragment) return kInvalidId;
    const std::string prefix = std::string(kVersion) + defines + common;
    return renderer_.CreateShader((prefix + vertex).c_str(), (prefix + fragment).c_str());
}

// Cached per variant through its defaulted ordering; a failed compile is not cached, so the next
// call tries again.
uint32_t DistortionPrograms::Distortion(const DistortionVariant& variant) {
    auto found = distortion_.find(variant);
    if (found != distortion_.end()) return found->second;
    // Some flags are masked: PASSTHROUGH only with neither panorama nor overlays, BOTH only on
    // dual, and FIRST_PLANE is 1 only for dual, plane 1 without both; dual with plane 1 gives
    // FIRST_PLANE 1, PLANES 2, BOTH 0.
    const std::string defines = Define("TD", variant.oneSurface) + Define("DUAL", variant.dual) +
                                Define("PANORAMA", variant.panorama) + Define("OVERLAYS", variant.overlays) +
                                Define("PASSTHROUGH", variant.passthrough && !variant.panorama && !variant.overlays) +
                                Define("BOTH", variant.dual && variant.both) +
                                "#define FIRST_PLANE " + (variant.dual && variant.plane == 1 && !variant.both ? "1\n" : "0\n") +
                                "#define PLANES " + (variant.dual ? "2\n" : "1\n");
    // The vertex stage is shared; only the fragment file depends on panorama.
    const uint32_t program = Build(defines.c_str(), "distortion.vert.glsl",
                                   variant.panorama ? "distortion_panorama.frag.glsl" : "distortion_eye.frag.glsl");
    if (program != kInvalidId) distortion_[variant] = program;
    return program;
}

uint32_t DistortionPrograms::Preview(PreviewKind kind) {
    auto found = preview_.find(kind);
    if (found != preview_.end()) return found->second;
    // SingleImage defines both flags as 0.
    const std::string defines =
        Define("SIDE_BY_SIDE", kind == PreviewKind::SideBySide) + Define("PANORAMA", kind == PreviewKind::Panorama);
    const uint32_t program = Build(defines.c_str(), "preview.vert.glsl", "preview.frag.glsl");
    if (program != kInvalidId) preview_[kind] = program;
    return program;
}

uint32_t DistortionPrograms::Copy() {
    // Compiled on first use; a failure leaves kInvalidId, so the next call rebuilds.
    if (copy_ == kInvalidId) copy_ = Build("", "preview.vert.glsl", "copy.frag.glsl");
    return copy_;
}

uint32_t DistortionPrograms::MeshLayout() {
    if (layout_ != kInvalidId) return layout_;
    // The attribute names are fixed slots; their data comes from the vertex's x, red, green and
    // blue members.
    const framework::VertexAttribute attributes[] = {
        {"Position", 2, offsetof(DistortionMeshVertex, x)},
        {"Tangent", 3, offsetof(DistortionMeshVertex, red)},
        {"Binormal", 3, offsetof(DistortionMeshVertex, green)},
        {"Normal", 3, offsetof(DistortionMeshVertex, blue)},
    };
    // The count 4 must match the attributes array.
    layout_ = renderer_.CreateVertexLayout(attributes, 4, sizeof(DistortionMeshVertex));
    return layout_;
}

uint32_t DistortionPrograms::ImageSampler() {
    // A default SamplerDesc, created once.
    if (imageSampler_ == kInvalidId) imageSampler_ = renderer_.CreateSampler(framework::SamplerDesc{});
    return imageSampler_;
}

uint32_t DistortionPrograms::PanoramaSampler() {
    if (panoramaSampler_ == kInvalidId) {
        framework::SamplerDesc desc;
        // Wrap is the only change from the default descriptor.
        desc.address = framework::AddressMode::Wrap;
        panoramaSampler_ = renderer_.CreateSampler(desc);
    }
    return panoramaSampler_;
}

}  // namespace qarnix
