// DeviceRenderInfo: the ".ri" file that says how to draw a tracked device — meshes and the
// images they are textured with — and its loader. Little-endian layout:
//
//   0  u32 (not interpreted)   4  i32 mesh count M   8  u32 (not interpreted)   12  i32 texture count T
//   16 M mesh records, back to back: u32 first word, u32 vertex count V, u32 index count I,
//      u32[I] indices (a triangle list), f32[V][2] texture coordinates, f32[V][3] positions,
//      normals, tangents, binormals (12 + 4·I + 68·V bytes)
//   then T texture records of 2352 bytes: 2304-byte zero-terminated image file name, four f32
//      kept with the texture (a tint), 32 bytes not interpreted.
//
// No count is trusted: a count that runs past the end of the file, a negative count, an index
// past its mesh's vertices or an image name without its terminator fails the load with an
// error, and nothing is returned.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qarnix {

inline constexpr uint32_t kRiHeaderSize = 16;
inline constexpr uint32_t kRiMeshHeaderSize = 12;
inline constexpr uint32_t kRiBytesPerVertex = 68;
inline constexpr uint32_t kRiTextureRecordSize = 2352;
inline constexpr uint32_t kRiImageNameSize = 2304;
inline constexpr uint32_t kRiPathLimit = 260;  // characters of the whole path, terminator included

struct RenderInfoMesh {
    uint32_t firstWord = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    std::vector<uint32_t> indices;
    std::vector<float> texCoords;  // 2 per vertex
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> normals;
    std::vector<float> tangents;
    std::vector<float> binormals;
};

struct RenderInfoTexture {
    std::string imageName;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::array<uint8_t, kRiTextureRecordSize> record{};  // the whole record as read
};

struct RenderInfo {
    std::vector<RenderInfoMesh> meshes;
    std::vector<RenderInfoTexture> textures;
};

enum class RenderInfoStatus {
    Loaded,
    PathTooLong,  // reported in "DeviceUtils"
    Missing,      // no file: no report
    Malformed,    // reported in "DeviceUtils"
};

class DeviceRenderInfo {
public:
    // "<directory>/<deviceName>.ri" (a '/' added unless the directory ends in '/' or '\');
    // a null directory means the framework's model directory. *out is emptied first and
    // filled only on success.
    static RenderInfoStatus Load(const char* deviceName, RenderInfo* out, const char* directory = nullptr);
    // The path Load reads; false when it does not fit in kRiPathLimit.
    static bool PathFor(const char* deviceName, const char* directory, std::string* path);
    // The contents of a file already read (`what` names it in reports).
    static RenderInfoStatus Parse(const uint8_t* data, size_t size, const std::string& what, RenderInfo* out);
};

}  // namespace qarnix
