// A hardware model of the user interface service: the renderer buffers and textures made
// from a device's ".ri" file and its images, the rigid body that places it, its visibility.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/image.h"
#include "framework/renderer.h"
#include "ui/device_render_info.h"
#include "ui/hud_content.h"

namespace qarnix {

struct HardwareModel {
    uint32_t rigidId = 0;
    bool visible = true;
    bool loaded = false;
    std::vector<ModelMeshDraw> meshes;
    std::vector<uint32_t> textures;  // one per texture record, owned
};

// A model's files as read, before anything reaches the renderer.
struct HardwareModelFiles {
    RenderInfo info;
    std::vector<framework::Image> images;  // one per texture record
};

// Reads "<name>.ri" from the framework's model directory and its images (names relative to
// that directory unless absolute). Returns an EVRUserInterfaceError: 6 no such file, 7 a
// malformed file or an unusable image.
uint32_t ReadHardwareModel(const char* name, HardwareModelFiles* out);

// Vertex buffers of 24-byte vertices (position, 1, texture coordinates) and 32-bit index
// buffers per mesh, a texture per image; mesh i is textured with image i (the last image for
// the meshes beyond). False, with nothing left behind, when a resource cannot be made.
bool CreateModelResources(framework::Renderer& renderer, const HardwareModelFiles& files, HardwareModel* model);
void ReleaseModelResources(framework::Renderer& renderer, HardwareModel* model);

}  // namespace qarnix
