// Reading a sub-image back and converting it for an overlay.
#include "openxr/quad_image.h"

#include <algorithm>
#include <cstring>

#include "openxr/gl_pixel_store.h"

namespace qarnix::openxr {

namespace {

// Four bytes per texel, one each for R, G, B and A, matching the GL_RGBA / GL_UNSIGNED_BYTE reads
// below.
constexpr uint32_t kBytesPerTexel = 4;

// Reads the whole level into memory and keeps the rectangle: for contexts older than 4.5.
bool ReadThroughWholeLevel(GLuint texture, const XrRect2Di& rect, std::vector<uint8_t>* rgba) {
    // The application's 2D binding is saved because binding `texture` changes its state; it is put
    // back before returning on both paths.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // The rectangle must lie inside level 0. For example, a 512-wide level with offset.x 400 and
    // width 200 reaches 600 > 512, so nothing is read and the call fails.
    const bool fits = rect.offset.x + rect.extent.width <= width && rect.offset.y + rect.extent.height <= height;
    std::vector<uint8_t> level;
    if (fits) {
        level.resize(size_t(width) * size_t(height) * kBytesPerTexel);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
    // The binding is restored before the `fits` check returns, so a rejected rectangle leaves the
    // application's binding as it was too.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (!fits) return false;
    const size_t rowBytes = size_t(rect.extent.width) * kBytesPerTexel;
    for (int32_t row = 0; row < rect.extent.height; ++row) {
        // The level is read row-major, `width` texels per row, bottom row first. For example,
        // width 512 and offset (10, 20) give row 0 starting at (20*512+10)*4 = 41000 bytes.
        const size_t from = (size_t(rect.offset.y + row) * size_t(width) + size_t(rect.offset.x)) * kBytesPerTexel;
        // `rgba` must already hold the rectangle's size; ReadTextureRect resizes it before
        // calling.
        std::memcpy(rgba->data() + size_t(row) * rowBytes, level.data() + from, rowBytes);
    }
    return true;
}

}  // namespace

bool ReadTextureRect(GLuint texture, const XrRect2Di& rect, std::vector<uint8_t>* rgba) {
    // An empty or negative extent is rejected before any GL call.
    if (rect.extent.width <= 0 || rect.extent.height <= 0) return false;
    // Errors left over from earlier calls are drained, so the check at the end reports only this
    // read.
    while (glGetError() != GL_NO_ERROR) {
    }
    rgba->resize(size_t(rect.extent.width) * size_t(rect.extent.height) * kBytesPerTexel);
    // Kept until return so that it covers both read paths below.
    const PixelStoreReset packing(PixelStoreReset::Direction::Pack);
    bool read = true;
    // OpenGL 4.5 or the extension gives glGetTextureSubImage, which reads just the rectangle by
    // texture name without binding it. Older contexts read the whole level instead.
    if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_get_texture_sub_image")) {
        glGetTextureSubImage(texture, 0, rect.offset.x, rect.offset.y, 0, rect.extent.width, rect.extent.height, 1,
                             GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(rgba->size()), rgba->data());
    } else {
        read = ReadThroughWholeLevel(texture, rect, rgba);
    }
    // `read` is false only when the fallback rejected the rectangle; glGetError catches a failure
    // of either path.
    return read && glGetError() == GL_NO_ERROR;
}

// `bottomUp` must hold width*height*4 bytes. Each uint32_t texel holds the four bytes in memory
// order R, G, B, A.
void ToOverlayTexels(const std::vector<uint8_t>& bottomUp, uint32_t width, uint32_t height,
                     XrCompositionLayerFlags flags, std::vector<uint32_t>* texels) {
    texels->resize(size_t(width) * size_t(height));
    const size_t rowBytes = size_t(width) * kBytesPerTexel;
    auto* out = reinterpret_cast<uint8_t*>(texels->data());
    // Output row r takes input row height-1-r; with height 4, output row 0 comes from input row 3.
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(out + size_t(row) * rowBytes, bottomUp.data() + size_t(height - 1 - row) * rowBytes, rowBytes);
    const bool sourceAlpha = (flags & XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT) != 0;
    // Premultiplied is assumed unless the UNPREMULTIPLIED flag is set.
    const bool premultiplied = (flags & XR_COMPOSITION_LAYER_UNPREMULTIPLIED_ALPHA_BIT) == 0;
    // Straight alpha with source-alpha blending already is what overlays want, so the flipped rows
    // are used as they are.
    if (sourceAlpha && !premultiplied) return;
    for (size_t i = 0; i < texels->size(); ++i) {
        uint8_t* texel = out + i * kBytesPerTexel;
        if (!sourceAlpha) {
            // Without source-alpha blending the layer is opaque: only alpha is forced to 255, and
            // colours are kept.
            texel[3] = 255;
            continue;
        }
        const uint32_t alpha = texel[3];
        for (int c = 0; c < 3; ++c)
            texel[c] = alpha == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (texel[c] * 255u + alpha / 2) / alpha));
    }
}

}  // namespace qarnix::openxr
