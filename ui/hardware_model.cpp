// Hardware models: files in, renderer resources out.
#include "ui/hardware_model.h"

#include <algorithm>

#include "framework/file_system.h"
#include "qarnix/user_interface.h"
#include "ui/ui_shaders.h"

namespace qarnix {

using framework::kInvalidId;

namespace {

// A name beginning with '/' is used as it stands; any other name is joined to the framework's
// model directory, adding one '/' unless the directory already ends in one, so "models" and
// "tex.png" give "models/tex.png". An empty directory leaves the name unchanged.
std::string ImagePath(const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    std::string directory = framework::ModelDirectory();
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory + name;
}

// Interleaves six floats per vertex (x, y, z, a constant 1, u, v), the 24-byte layout the layers'
// vertex layout reads; normals, tangents and binormals are not used. It needs at least
// 3·vertexCount positions and 2·vertexCount texture coordinates, so V = 3 gives 18 floats, 72
// bytes.
std::vector<float> LayerVertices(const RenderInfoMesh& mesh) {
    std::vector<float> vertices;
    vertices.reserve(size_t(mesh.vertexCount) * 6);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        vertices.insert(vertices.end(), {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2],
                                         1.0f, mesh.texCoords[2 * v], mesh.texCoords[2 * v + 1]});
    }
    return vertices;
}

}  // namespace

// Load gets no directory, so the file comes from the model directory. A malformed file reports
// ImageFailed, and a missing file or an overlong path reports NotFound. The first image that fails
// to load returns ImageFailed with out->info filled and out->images only partly loaded.
uint32_t ReadHardwareModel(const char* name, HardwareModelFiles* out) {
    switch (DeviceRenderInfo::Load(name, &out->info)) {
        case RenderInfoStatus::Loaded: break;
        case RenderInfoStatus::Malformed: return VRUserInterfaceError_ImageFailed;
        case RenderInfoStatus::PathTooLong:
        case RenderInfoStatus::Missing: return VRUserInterfaceError_NotFound;
    }
    // Sized first so images[i] belongs to textures[i], the pairing CreateModelResources relies on
    // when it picks a mesh's texture and tint by one index.
    out->images.resize(out->info.textures.size());
    for (size_t i = 0; i < out->info.textures.size(); ++i)
        if (!framework::LoadImageFile(ImagePath(out->info.textures[i].imageName), &out->images[i]))
            return VRUserInterfaceError_ImageFailed;
    return VRUserInterfaceError_None;
}

// Runs under the renderer's mutex. It appends to model->textures and model->meshes without
// clearing them first, makes every texture before any mesh, and stops making meshes at the first
// failure.
bool CreateModelResources(framework::Renderer& renderer, const HardwareModelFiles& files, HardwareModel* model) {
    std::lock_guard lock(renderer.Mutex());
    bool created = true;
    for (const framework::Image& image : files.images) {
        model->textures.push_back(framework::CreateTextureFromImage(renderer, image));
        // Every image gets a texture even after one fails, and each id is kept, invalid ones
        // included, so the release below reaches every texture that was made.
        created = created && model->textures.back() != kInvalidId;
    }
    for (size_t i = 0; i < files.info.meshes.size() && created; ++i) {
        const RenderInfoMesh& mesh = files.info.meshes[i];
        // A skipped mesh still uses up its index, so later meshes keep the image of their position
        // among all meshes, not among the drawn ones.
        if (mesh.vertexCount == 0 || mesh.indexCount == 0) continue;  // nothing to draw
        ModelMeshDraw draw;
        const std::vector<float> vertices = LayerVertices(mesh);
        draw.vertexBuffer = renderer.CreateVertexBuffer(vertices.size() * sizeof(float),
                                                        framework::BufferUsage::Static, vertices.data());
        draw.indexBuffer =
            renderer.CreateIndexBuffer(mesh.indexCount, sizeof(uint32_t), framework::BufferUsage::Static, mesh.indices.data());
        draw.indexCount = mesh.indexCount;
        if (!files.images.empty()) {
            // Meshes past the last image share it: with 3 images, mesh 1 gets image 1 and mesh 5
            // gets image 2.
            const size_t texture = std::min(i, files.images.size() - 1);
            draw.texture = model->textures[texture];
            // A record without a tint (all zeros) leaves the image as it is.
            const float* tint = files.info.textures[texture].values;
            if (tint[0] != 0.0f || tint[1] != 0.0f || tint[2] != 0.0f || tint[3] != 0.0f)
                for (int c = 0; c < 4; ++c) draw.tint[c] = tint[c];
        }
        // Pushed before the check so a mesh with one good and one failed buffer is still released
        // below.
        model->meshes.push_back(draw);
        created = draw.vertexBuffer != kInvalidId && draw.indexBuffer != kInvalidId;
    }
    if (!created) ReleaseModelResources(renderer, model);
    model->loaded = created;
    return created;
}

// Passes every stored id to the renderer as it is, invalid ones from a failed creation included.
// It then clears both lists, so a second call removes nothing.
void ReleaseModelResources(framework::Renderer& renderer, HardwareModel* model) {
    std::lock_guard lock(renderer.Mutex());
    for (const ModelMeshDraw& mesh : model->meshes) {
        renderer.RemoveVertexBuffer(mesh.vertexBuffer);
        renderer.RemoveIndexBuffer(mesh.indexBuffer);
    }
    for (uint32_t texture : model->textures) renderer.RemoveTexture(texture);
    model->meshes.clear();
    model->textures.clear();
    model->loaded = false;
}

}  // namespace qarnix
