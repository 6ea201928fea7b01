// The renderer buffers of one loaded distortion mesh.
#pragma once

#include <cstdint>

namespace qarnix {

struct DistortionMeshBuffers {
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t VertexBufferID;
    uint32_t IndexBufferID;
};

inline constexpr DistortionMeshBuffers kEmptyDistortionMeshBuffers{0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};

}  // namespace qarnix
