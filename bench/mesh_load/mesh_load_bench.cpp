// Load time of the SDK's rev1 distortion mesh, area meshes included: every IPD, and one IPD
// (what the rendering service does on an IPD change; it must stay far below a frame period).
#include <benchmark/benchmark.h>

#include "framework/renderer.h"
#include "rendering/distortion_mesh.h"
#include "rendering/projection_quad.h"

namespace {

using namespace qarnix;

constexpr float kAllIpds = -1.0f;

struct Setup {
    Setup() : renderer(framework::Renderer::Create()) {
        MakeProjectionQuads(parameters, quads);
    }
    std::unique_ptr<framework::Renderer> renderer;
    RenderParameters parameters = kDualProjectionDefaults;
    ProjectionQuad quads[kMaxViews];
};

void LoadRev1(benchmark::State& state, float ipd) {
    Setup setup;
    if (!setup.renderer) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    DistortionMesh mesh(*setup.renderer, setup.quads, &setup.parameters, QARNIX_SDK_DIR);
    for (auto _ : state) {
        state.PauseTiming();
        mesh.Clear();
        state.ResumeTiming();
        if (!mesh.Load("rev1", ipd)) {
            state.SkipWithError("rev1.mesh did not load");
            return;
        }
    }
    state.counters["meshes"] = static_cast<double>(mesh.LoadedIpds().size());
}

void BM_LoadRev1AllIpds(benchmark::State& state) { LoadRev1(state, kAllIpds); }
void BM_LoadRev1OneIpd(benchmark::State& state) { LoadRev1(state, 63.5f); }

BENCHMARK(BM_LoadRev1AllIpds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRev1OneIpd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
