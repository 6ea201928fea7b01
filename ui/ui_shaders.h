// GLSL of the HUD and bounds layers. Both read 24-byte vertices: "Position" (x, y, z, 1) and
// "TexCoord" (u, v).
#pragma once

namespace qarnix {

// Textured pipeline: "mvp", "BaseTex" (with "TextureSampler"), "Color"; alpha 0 is discarded
// so that see-through texels leave the depth buffer alone.
extern const char* const kHudVertexShader;
extern const char* const kHudFragmentShader;

// The wall: "vp", "BaseTex", "Color", "CamPos", "FadeDistance", "Brightness", "UVScale".
extern const char* const kBoundsVertexShader;
extern const char* const kBoundsFragmentShader;

inline constexpr unsigned kLayerVertexStride = 24;

}  // namespace qarnix
