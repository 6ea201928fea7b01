// The ".ri" writer: header, mesh records, texture records, little-endian.
#include "tools/hardware_models/ri_file_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace qarnix::tools {

namespace {

// kTextureRecordSize is 2304 name bytes plus the 16 bytes of the four values, followed by 32 zero
// bytes.
constexpr uint32_t kHeaderWord = 1;
constexpr size_t kTextureRecordSize = 2352;
constexpr size_t kImageNameSize = 2304;

// Writes the value's bytes in the host's byte order.
template <typename T>
void Append(std::vector<uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// Writes exactly count floats, padding a short array with zeros and dropping any extra values, so
// every record matches its vertex count.
void AppendFloats(std::vector<uint8_t>& out, const std::vector<float>& values, size_t count) {
    for (size_t i = 0; i < count; ++i) Append(out, i < values.size() ? values[i] : 0.0f);
}

}  // namespace

// The header is four 4-byte words: the header word, mesh count, a zero and the texture count. Each
// mesh then has firstWord, vertex count, index count, the indices, and texCoords, positions,
// normals, tangents, binormals.
std::vector<uint8_t> RiFileBytes(const std::vector<RiMesh>& meshes, const std::vector<RiTexture>& textures) {
    std::vector<uint8_t> out;
    Append(out, kHeaderWord);
    Append(out, int32_t(meshes.size()));
    Append(out, uint32_t(0));
    Append(out, int32_t(textures.size()));
    for (const RiMesh& mesh : meshes) {
        // The vertex count comes from positions alone; the other arrays are fitted to it.
        const size_t v = mesh.VertexCount();
        Append(out, mesh.firstWord);
        Append(out, uint32_t(v));
        Append(out, uint32_t(mesh.indices.size()));
        for (uint32_t index : mesh.indices) Append(out, index);
        AppendFloats(out, mesh.texCoords, 2 * v);
        AppendFloats(out, mesh.positions, 3 * v);
        AppendFloats(out, mesh.normals, 3 * v);
        AppendFloats(out, mesh.tangents, 3 * v);
        AppendFloats(out, mesh.binormals, 3 * v);
    }
    for (const RiTexture& texture : textures) {
        std::vector<uint8_t> record(kTextureRecordSize, 0);
        // At most 2303 name bytes are copied, so a zero always ends the name within its field.
        std::memcpy(record.data(), texture.imageName.data(), std::min(texture.imageName.size(), kImageNameSize - 1));
        std::memcpy(record.data() + kImageNameSize, texture.values, sizeof texture.values);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Reports the stream's state after the write, so a file that could not be opened also gives false.
bool WriteRiFile(const std::string& path, const std::vector<RiMesh>& meshes, const std::vector<RiTexture>& textures) {
    const std::vector<uint8_t> bytes = RiFileBytes(meshes, textures);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

}  // namespace qarnix::tools
