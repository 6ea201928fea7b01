// Reading ".mesh" parts with every count checked against the bytes left in the file.
#include "rendering/distortion_mesh_reader.h"

#include <cstring>

namespace qarnix {
namespace {

// Versions 0 and 1 are readable; 2 reads as Corrupted, and this value and above read as
// BadVersion.
constexpr uint32_t kFirstInvalidVersion = 3;
constexpr uint32_t kCorruptedVersion = 2;
constexpr uint64_t kBytesPerIndex = sizeof(uint16_t);
constexpr uint64_t kBytesPerVertex = sizeof(DistortionMeshVertex);

// The file is little-endian, as is every machine this port runs on.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "mesh fields are copied as they are");

// Copies sizeof(T) bytes from any offset, since memcpy needs no alignment of the source bytes.
template <typename T>
T Field(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

struct BlockHead {
    uint32_t indexCount;
    uint16_t vertexCount;
};

// Head layout: the u32 index count at offset 0, then the u16 vertex count at offset 4.
bool ReadBlockHead(framework::File& file, BlockHead* head) {
    unsigned char bytes[kMeshBlockHeadBytes];
    if (!file.ReadExact(bytes, sizeof bytes)) return false;
    head->indexCount = Field<uint32_t>(bytes);
    head->vertexCount = Field<uint16_t>(bytes + 4);
    return true;
}

bool ReadArrays(framework::File& file, uint64_t indexCount, uint64_t vertexCount, MeshData* mesh) {
    // Sizes are checked against Remaining before any resize, and a 64-bit sum of 32-bit counts
    // cannot overflow. Both vectors are resized, so a count of 0 empties that array.
    if (indexCount * kBytesPerIndex + vertexCount * kBytesPerVertex > file.Remaining()) return false;
    mesh->indices.resize(indexCount);
    mesh->vertices.resize(vertexCount);
    return file.ReadExact(mesh->indices.data(), indexCount * kBytesPerIndex) &&
           file.ReadExact(mesh->vertices.data(), vertexCount * kBytesPerVertex);
}

}  // namespace

MeshReadStatus ReadMeshVersion(framework::File& file, MeshHeader* header) {
    unsigned char bytes[kMeshVersionBytes];
    const bool read = file.ReadExact(bytes, sizeof bytes);
    // A failed read sets 0xFFFFFFFF, which the first test reports as BadVersion.
    header->version = read ? Field<uint32_t>(bytes) : 0xFFFFFFFFu;
    if (header->version >= kFirstInvalidVersion) return MeshReadStatus::BadVersion;
    if (!read || header->version == kCorruptedVersion) return MeshReadStatus::Corrupted;
    return MeshReadStatus::Ok;
}

bool ReadMeshHeader(framework::File& file, MeshHeader* header) {
    unsigned char bytes[kMeshVersion1HeaderBytes];
    // Version 0 reads 16 bytes (index bytes at 8, vertex bytes at 12), others read 18 (first IPD
    // at 8, step at 12, u16 count at 16), each after 8 reserved bytes; call this only once
    // ReadMeshVersion answered Ok.
    const size_t size = header->version == kMeshVersionSingle ? kMeshVersion0HeaderBytes : kMeshVersion1HeaderBytes;
    if (!file.ReadExact(bytes, size)) return false;
    std::memcpy(header->reserved, bytes, kMeshReservedBytes);
    const unsigned char* body = bytes + kMeshReservedBytes;
    if (header->version == kMeshVersionSingle) {
        header->indexBytes = Field<uint32_t>(body);
        header->vertexBytes = Field<uint32_t>(body + 4);
    } else {
        header->firstIpd = Field<float>(body);
        header->ipdStep = Field<float>(body + 4);
        header->meshCount = Field<uint16_t>(body + 8);
    }
    return true;
}

bool ReadMeshVersion0Body(framework::File& file, const MeshHeader& header, MeshData* mesh) {
    if (uint64_t{header.indexBytes} + header.vertexBytes > file.Remaining()) return false;
    // Sizes that are no whole number of entries end in bytes that belong to no entry.
    const uint64_t indexCount = header.indexBytes / kBytesPerIndex;
    // For example, indexBytes 7 gives 3 indices, and the leftover byte is skipped so the vertices
    // start right after it.
    if (!ReadArrays(file, indexCount, 0, mesh) || !file.Skip(header.indexBytes - indexCount * kBytesPerIndex))
        return false;
    // A separate MeshData is needed because ReadArrays resizes both vectors and would empty mesh's
    // indices.
    MeshData vertices;
    if (!ReadArrays(file, 0, header.vertexBytes / kBytesPerVertex, &vertices)) return false;
    mesh->vertices = std::move(vertices.vertices);
    return true;
}

bool ReadMeshBlock(framework::File& file, MeshData* mesh) {
    BlockHead head{};
    return ReadBlockHead(file, &head) && ReadArrays(file, head.indexCount, head.vertexCount, mesh);
}

bool SkipMeshBlock(framework::File& file) {
    BlockHead head{};
    // Passes over one block's arrays without allocating them.
    return ReadBlockHead(file, &head) && file.Skip(head.indexCount * kBytesPerIndex + head.vertexCount * kBytesPerVertex);
}

bool MeshIndicesInRange(const MeshData& mesh) {
    // Empty indices pass; with 3 vertices, index 3 fails.
    for (uint16_t index : mesh.indices)
        if (index >= mesh.vertices.size()) return false;
    return true;
}

}  // namespace qarnix
