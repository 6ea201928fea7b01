// Text images: the same text at a larger scale is the same picture, each font pixel a square.
#include <gtest/gtest.h>

#include <cstdint>

#include "examples/sample_app/text_image.h"

namespace {

// Ink and paper are distinct, so each pixel can be classed as one or the other.
constexpr uint32_t kInk = sample::Rgba(10, 20, 30);
constexpr uint32_t kPaper = sample::Rgba(250, 250, 250);

// At scale s, pixel (x, y) must equal pixel (x/s, y/s) at scale 1. At scale 3, for example, x = 7
// maps to x = 2. The newline text covers multi-line output.
TEST(TextImageTest, ScaleMakesEveryFontPixelASquare) {
    for (const char* text : {"NORTH", "a\nlonger line\nx", "0.5 m"}) {
        const sample::TextImage one = sample::RenderText(text, 1, kInk, kPaper);
        ASSERT_GT(one.width, 0u);
        ASSERT_EQ(one.pixels.size(), size_t(one.width) * one.height);
        for (uint32_t scale : {2u, 3u}) {
            const sample::TextImage big = sample::RenderText(text, scale, kInk, kPaper);
            ASSERT_EQ(big.width, one.width * scale) << text;
            ASSERT_EQ(big.height, one.height * scale) << text;
            for (uint32_t y = 0; y < big.height; ++y)
                for (uint32_t x = 0; x < big.width; ++x)
                    ASSERT_EQ(big.pixels[size_t(y) * big.width + x], one.pixels[size_t(y / scale) * one.width + x / scale])
                        << text << " at " << x << "," << y;
        }
    }
}

// Every pixel is ink or paper, at least one is ink, and the top and bottom rows are paper only.
TEST(TextImageTest, InkOnPaperWithAMargin) {
    const sample::TextImage image = sample::RenderText("EAST", 2, kInk, kPaper);
    size_t ink = 0;
    for (uint32_t pixel : image.pixels) {
        ASSERT_TRUE(pixel == kInk || pixel == kPaper);
        ink += pixel == kInk;
    }
    EXPECT_GT(ink, 0u);
    for (uint32_t x = 0; x < image.width; ++x) {  // the first and last rows are margin
        EXPECT_EQ(image.pixels[x], kPaper);
        EXPECT_EQ(image.pixels[size_t(image.height - 1) * image.width + x], kPaper);
    }
}

}  // namespace
