// Plain descriptions of renderer resources and pipeline state; no graphics API types leak out.
#pragma once

#include <cstdint>

namespace qarnix::framework {

// Every renderer resource is a u32 id; all ones means none or failure.
inline constexpr uint32_t kInvalidId = 0xFFFFFFFFu;

enum class BufferUsage : uint32_t { Static = 0, Dynamic = 1 };

enum class TextureFormat : uint32_t {
    RGBA8 = 0,       // 8-bit unorm per channel
    RGBA8_sRGB = 1,  // 8-bit, sRGB-encoded storage (decoded on sampling, encoded on writing)
    RGBA16F = 2,
    RGBA32F = 3,
    R8 = 4,
};

struct TextureDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    TextureFormat format = TextureFormat::RGBA8;
    uint32_t mipLevels = 1;
    bool renderTarget = false;  // can be bound for drawing (and is still sampleable)
    bool depth = false;         // render targets only: adds a depth buffer
};

// Row order of pixel data read back from a texture.
enum class RowOrder : uint32_t {
    Storage = 0,  // as stored: first row is texture coordinate v = 0 (the bottom of what was drawn)
    TopDown = 1,  // first row is the top of what was drawn (clip y = +1), as image files expect
};

// A rectangle of texels, in storage rows (y = 0 is the first stored row).
struct TextureRegion {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

enum class Filter : uint32_t { Linear = 0, Nearest = 1 };
enum class AddressMode : uint32_t { Clamp = 0, Wrap = 1, Border = 2 };

struct SamplerDesc {
    Filter filter = Filter::Linear;
    AddressMode address = AddressMode::Clamp;
    float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// One float vector attribute of a vertex, matched by name to the vertex shader's input.
struct VertexAttribute {
    const char* name;
    uint32_t components;  // 1 to 4 floats
    uint32_t offset;      // bytes from the start of the vertex
};

enum class BlendMode : uint32_t {
    Opaque = 0,
    Alpha = 1,          // src·a + dst·(1 − a)
    Premultiplied = 2,  // src + dst·(1 − a)
};

enum class Topology : uint32_t { Triangles = 0, TriangleStrip = 1, Lines = 2 };

}  // namespace qarnix::framework
