// Bounded reads of the parts of a ".mesh" file: no count from the file is trusted beyond
// the bytes that are actually left in it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/file_system.h"
#include "rendering/distortion_mesh_format.h"

namespace qarnix {

struct MeshHeader {
    uint32_t version = 0xFFFFFFFFu;
    unsigned char reserved[kMeshReservedBytes] = {};
    uint32_t indexBytes = 0;   // version 0
    uint32_t vertexBytes = 0;  // version 0
    float firstIpd = 0.0f;     // version 1
    float ipdStep = 0.0f;      // version 1
    uint16_t meshCount = 0;    // version 1
};

struct MeshData {
    std::vector<uint16_t> indices;
    std::vector<DistortionMeshVertex> vertices;
};

enum class MeshReadStatus { Ok, BadVersion, Corrupted };

// The version word: 3 and above (or none at all) is BadVersion, 2 is Corrupted.
MeshReadStatus ReadMeshVersion(framework::File& file, MeshHeader* header);
// The rest of the header of the version already read.
bool ReadMeshHeader(framework::File& file, MeshHeader* header);
// The single mesh of a version-0 file, after its header.
bool ReadMeshVersion0Body(framework::File& file, const MeshHeader& header, MeshData* mesh);
// One block of a version-1 file: its head, indices and vertices.
bool ReadMeshBlock(framework::File& file, MeshData* mesh);
bool SkipMeshBlock(framework::File& file);
// Every index names one of the mesh's vertices.
bool MeshIndicesInRange(const MeshData& mesh);

}  // namespace qarnix
