// A quad layer's sub-image as the texels of an overlay: read on the application's context
// (its textures cannot be shared with the runtime's), turned top row first, and given the
// straight alpha overlays blend with.
#pragma once
#include <cstdint>
#include <vector>

#include "openxr/xr_platform.h"

namespace qarnix::openxr {

// The rectangle of level 0 of `texture` as 8-bit RGBA rows, bottom row first as OpenGL keeps
// them; the application's context must be current. False on a GL error.
bool ReadTextureRect(GLuint texture, const XrRect2Di& rect, std::vector<uint8_t>* rgba);

// Overlay texels (bytes R, G, B, A; top row first) from OpenGL's bottom-up rows. Without
// XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT the layer is opaque; with it, colours
// premultiplied by alpha (no XR_COMPOSITION_LAYER_UNPREMULTIPLIED_ALPHA_BIT) are divided out.
void ToOverlayTexels(const std::vector<uint8_t>& bottomUp, uint32_t width, uint32_t height,
                     XrCompositionLayerFlags flags, std::vector<uint32_t>* texels);

}  // namespace qarnix::openxr
