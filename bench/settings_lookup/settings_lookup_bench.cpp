// Settings lookups sit on frame paths (the IPD at every Present, fusion
// parameters at every fused pose): how long one typed query takes.
#include <benchmark/benchmark.h>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"

namespace {

qarnix::VRSettingsImpl& Store() {
    static qarnix::VRSettingsImpl store = [] {
        qarnix::VRSettingsImpl s;
        s.LoadDefaults(qarnix::kDefaultSettingsDocument);
        s.LoadJson(R"({"Rendering": {"IPD": 64.5}, "Tracking": {"Fusion": {"MinVel": "wrong type"}}})");
        return s;
    }();
    return store;
}

// Found in the user layer at once.
void BM_GetFloatUser(benchmark::State& state) {
    float value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Store().GetFloat("Rendering/IPD", &value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GetFloatUser);

// A wrongly typed user value: both layers are searched.
void BM_GetFloatFallThrough(benchmark::State& state) {
    float value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Store().GetFloat("Tracking/Fusion/MinVel", &value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GetFloatFallThrough);

void BM_DumpUserLayer(benchmark::State& state) {
    qarnix::VRSettingsImpl store;
    store.LoadJson(qarnix::kDefaultSettingsDocument);
    for (auto _ : state) benchmark::DoNotOptimize(store.DumpUserLayer());
}
BENCHMARK(BM_DumpUserLayer);

}  // namespace

BENCHMARK_MAIN();
