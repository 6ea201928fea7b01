// The binary ".mesh" file: little-endian, version 0 (one mesh) or 1 (a mesh per IPD).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qarnix {

// One vertex: position on the eye's display (quarter-turned), then the view-space ray of
// the red, green and blue channel in the left eye's view space.
struct DistortionMeshVertex {
    float x, y;
    float red[3];
    float green[3];
    float blue[3];
};
static_assert(sizeof(DistortionMeshVertex) == 44, "eleven floats");

inline constexpr uint32_t kMeshVersionSingle = 0;
inline constexpr uint32_t kMeshVersionIpdSeries = 1;
inline constexpr size_t kMeshVersionBytes = 4;
inline constexpr size_t kMeshReservedBytes = 8;          // after the version; the loader skips them
inline constexpr size_t kMeshVersion0HeaderBytes = 16;   // reserved, index bytes, vertex bytes
inline constexpr size_t kMeshVersion1HeaderBytes = 18;   // reserved, first IPD, step, count
inline constexpr size_t kMeshBlockHeadBytes = 6;         // index count u32, vertex count u16
inline constexpr float kMeshSingleIpdKey = -1.0f;        // key of a version-0 mesh; "all IPDs" request

}  // namespace qarnix
