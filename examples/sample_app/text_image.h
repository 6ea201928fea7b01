// Text as pixels: labels in the scene and the overlay panel, drawn with a small bitmap font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

// RGBA8 pixels, one 32-bit word each (red in the lowest byte), top row first.
struct TextImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

inline constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// `text` (lines separated by '\n') in `ink` on `paper`, each font pixel `scale` pixels wide,
// with a margin of one character height around it.
TextImage RenderText(const std::string& text, uint32_t scale, uint32_t ink, uint32_t paper);

}  // namespace sample
