// The table of headset models.
#include "rendering/hmd_model.h"

#include <cstring>

namespace qarnix {

namespace {

constexpr uint32_t kPanelRefreshHz = 60;

// Both lookups scan this table from the top and return the first match, so a spec or name listed
// twice resolves to its earlier row. Rev1 and RazuduSim share one display and the "rev1" mesh.
constexpr HmdModel kModels[] = {
    {HmdSpec_Rev1, "Rev1", {1440, 2560, kPanelRefreshHz}, "rev1"},
    {HmdSpec_RazuduSim, "RazuduSim", {1440, 2560, kPanelRefreshHz}, "rev1"},
    {HmdSpec_Rev3, "Rev3", {2160, 2240, kPanelRefreshHz}, "rev3"},
};

}  // namespace

const HmdModel* FindHmdModel(const char* name) {
    if (name == nullptr) return nullptr;
    for (const HmdModel& model : kModels)
        if (std::strcmp(model.name, name) == 0) return &model;
    return nullptr;
}

const HmdModel* FindHmdModel(HmdSpec spec) {
    for (const HmdModel& model : kModels)
        if (model.spec == spec) return &model;
    return nullptr;
}

const char* MeshNameFor(HmdSpec spec) {
    const HmdModel* model = FindHmdModel(spec);
    // A spec without a row, HmdSpec_Unknown included, gets kUnknownMeshName rather than null, so
    // the caller always receives a string to log or load.
    return model != nullptr ? model->meshName : kUnknownMeshName;
}

}  // namespace qarnix
