// Writes device render info (".ri") files: the generator of the SDK's hardware models uses it,
// and so do the tests and the fuzz corpus of the loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qarnix::tools {

struct RiMesh {
    uint32_t firstWord = 0;
    std::vector<uint32_t> indices;  // a triangle list
    std::vector<float> texCoords;   // 2 per vertex
    std::vector<float> positions;   // 3 per vertex, millimetres
    std::vector<float> normals;     // 3 per vertex
    std::vector<float> tangents;
    std::vector<float> binormals;
    uint32_t VertexCount() const { return uint32_t(positions.size() / 3); }
};

struct RiTexture {
    std::string imageName;  // relative to the .ri file's directory
    float values[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The whole file; missing per-vertex arrays are written as zeros.
std::vector<uint8_t> RiFileBytes(const std::vector<RiMesh>& meshes, const std::vector<RiTexture>& textures);
bool WriteRiFile(const std::string& path, const std::vector<RiMesh>& meshes, const std::vector<RiTexture>& textures);

}  // namespace qarnix::tools
