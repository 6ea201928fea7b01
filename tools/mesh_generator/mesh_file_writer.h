// Building the grid mesh of a lens model and writing ".mesh" files of version 0 and 1.
#pragma once

#include <string>
#include <vector>

#include "rendering/distortion_mesh_reader.h"
#include "tools/mesh_generator/lens_model.h"

namespace qarnix::tools {

// A regular grid over the display, two triangles per cell.
MeshData BuildGridMesh(const LensModel& lens, float ipdMm);

bool WriteMeshVersion0(const std::string& path, const LensModel& lens, float ipdMm);
bool WriteMeshVersion1(const std::string& path, const LensModel& lens, float firstIpdMm, float stepMm,
                       uint16_t count);

}  // namespace qarnix::tools
