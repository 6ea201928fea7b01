// Distortion mesh files of both versions, loaded as the rendering service loads them:
// every IPD, then one IPD, with the visible and hidden areas of every view.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/input_file.h"
#include "framework/renderer.h"
#include "rendering/distortion_mesh.h"
#include "rendering/projection_quad.h"
#include "rendering/render_parameters.h"

// The GL driver is not instrumented; what it keeps is no leak of ours.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// Kept for the whole run and never destroyed: it would outlive the driver state it needs.
qarnix::framework::Renderer* g_renderer = nullptr;
std::string g_sdk;
qarnix::RenderParameters g_parameters = qarnix::kDualProjectionDefaults;
qarnix::ProjectionQuad g_quads[qarnix::kMaxViews];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_sdk = qarnix::fuzz::MakeScratchDirectory() + "/";
    std::filesystem::create_directories(g_sdk + "SDK_Assets/DistortionMeshes");
    g_renderer = qarnix::framework::Renderer::Create().release();
    if (!g_renderer) std::abort();
    qarnix::MakeProjectionQuads(g_parameters, g_quads);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qarnix::fuzz::WriteInputFile(qarnix::DistortionMesh::MeshPath(g_sdk, "fuzz"), data, size);
    qarnix::DistortionMesh mesh(*g_renderer, g_quads, &g_parameters, g_sdk);
    if (mesh.Load("fuzz", -1.0f)) mesh.GetMeshForIpd(63.5f);
    mesh.Clear();
    mesh.Load("fuzz", 64.0f);
    return 0;
}
