// Test cards: cells of a colour per view and position, white grid lines, a cross at the centre.
#include "tools/compositor_pictures/test_card.h"

#include <cstdlib>

namespace qarnix::tools {

std::vector<uint8_t> TestCard(uint32_t width, uint32_t height, uint32_t view) {
    constexpr uint32_t kCell = 64, kLine = 3;
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* t = &texels[(size_t(y) * width + x) * 4];
            const uint32_t cx = x / kCell, cy = y / kCell;
            const bool line = x % kCell < kLine || y % kCell < kLine;
            const bool cross = std::abs(int(x) - int(width / 2)) < 4 || std::abs(int(y) - int(height / 2)) < 4;
            t[0] = line || cross ? 255 : uint8_t(60 + 40 * ((cx + view) % 5));
            t[1] = line || cross ? 255 : uint8_t(60 + 35 * ((cy + 2 * view) % 6));
            t[2] = line || cross ? 255 : uint8_t(60 + 50 * ((cx + cy) % 4));
            t[3] = 255;
        }
    return texels;
}

}  // namespace qarnix::tools
