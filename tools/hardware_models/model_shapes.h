// Simple solids for the generated hardware models: boxes and upright prisms, with normals,
// tangents and binormals per face, textured face by face.
#pragma once

#include "tools/hardware_models/ri_file_writer.h"

namespace qarnix::tools {

// A box centred at (cx, cy, cz) with the given sizes (millimetres).
void AddBox(RiMesh* mesh, const float centre[3], const float size[3]);
// A prism of `sides` sides around the y axis through `centre`, of the given radius and height.
void AddPrism(RiMesh* mesh, const float centre[3], float radius, float height, int sides);

}  // namespace qarnix::tools
