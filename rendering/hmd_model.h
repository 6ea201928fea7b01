// Headset models: the name in the HMD settings, the displays and the distortion mesh of each.
#pragma once

#include <cstdint>

#include "qarnix/rendering_types.h"

namespace qarnix {

enum HmdSpec : int32_t {
    HmdSpec_Rev1 = 0,
    HmdSpec_RazuduSim = 1,
    HmdSpec_Rev3 = 2,
    HmdSpec_Unknown = 3,
};

struct HmdModel {
    HmdSpec spec;
    const char* name;  // after the firmware-to-lens map
    DisplaySpecs display;
    const char* meshName;
};

inline constexpr const char* kUnknownMeshName = "unknown_mesh_name-InternalError";

// Null for a name that is none of the models (the whole name must match).
const HmdModel* FindHmdModel(const char* name);
// Null for HmdSpec_Unknown and anything outside the table.
const HmdModel* FindHmdModel(HmdSpec spec);
const char* MeshNameFor(HmdSpec spec);

}  // namespace qarnix
