// The font builds characters out of rectangles; filling them into an image is all it takes.
#include "text_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace sample {

namespace {

// Margin in font pixels, used both as the print origin (top and left) and as the padding added on
// the far sides; it is scaled like the glyphs.
constexpr uint32_t kMarginFontPixels = 4;
// Bytes of vertex buffer reserved per character; the buffer holds (characters + 1) × 300 bytes.
constexpr size_t kVertexBytesPerCharacter = 300;  // the font needs about 270

// Matches the font's 16-byte vertex: a position, then a colour. Only x and y are read here.
struct FontVertex {
    float x, y, z;
    uint8_t color[4];
};

}  // namespace

TextImage RenderText(const std::string& text, uint32_t scale, uint32_t ink, uint32_t paper) {
    // A copy, because stb_easy_font_print takes a non-const char pointer.
    std::string writable = text;
    // The extra character keeps the buffer non-empty for empty text. For example, 10 characters
    // give 11 × 300 / 16 = 206 vertices.
    std::vector<FontVertex> vertices((writable.size() + 1) * kVertexBytesPerCharacter / sizeof(FontVertex));
    // Returns the number of quads written, four vertices each, limited by the byte size passed. A
    // null colour leaves the vertex colours to the font.
    const int quads = stb_easy_font_print(float(kMarginFontPixels), float(kMarginFontPixels), writable.data(), nullptr,
                                          vertices.data(), int(vertices.size() * sizeof(FontVertex)));
    // The image is as large as the rectangles reach, plus the margin on the far sides.
    float right = 0.0f, bottom = 0.0f;
    // The quads start at the margin, so these maxima already include the near-side margin.
    for (int v = 0; v < 4 * quads; ++v) {
        right = std::max(right, vertices[size_t(v)].x);
        bottom = std::max(bottom, vertices[size_t(v)].y);
    }
    TextImage image;
    // For example, right = 40.5 and scale 2 give ceil(44.5) × 2 = 90 pixels. Empty text gives a 4
    // × 4 font-pixel square of paper.
    image.width = uint32_t(std::ceil(right + kMarginFontPixels)) * scale;
    image.height = uint32_t(std::ceil(bottom + kMarginFontPixels)) * scale;
    image.pixels.assign(size_t(image.width) * image.height, paper);
    // Clamps negatives to 0, rounds to the nearest output pixel, and caps at the image size, so no
    // rectangle writes outside the pixels.
    const auto toPixels = [scale](float fontPixels, uint32_t limit) {
        return std::min(limit, uint32_t(std::lround(std::max(0.0f, fontPixels) * float(scale))));
    };
    for (int q = 0; q < quads; ++q) {
        // Vertices 0 and 2 are opposite corners of each quad. The min and max below make their
        // order irrelevant.
        const FontVertex& a = vertices[size_t(q) * 4];
        const FontVertex& c = vertices[size_t(q) * 4 + 2];
        const uint32_t x0 = toPixels(std::min(a.x, c.x), image.width), x1 = toPixels(std::max(a.x, c.x), image.width);
        const uint32_t y0 = toPixels(std::min(a.y, c.y), image.height), y1 = toPixels(std::max(a.y, c.y), image.height);
        // Half-open ranges: a rectangle from 0.5 to 1.0 font pixels at scale 2 fills pixel 1 only.
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) image.pixels[size_t(y) * image.width + x] = ink;
    }
    return image;
}

}  // namespace sample
