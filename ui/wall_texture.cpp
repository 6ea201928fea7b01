// The wall texture as a TGA file in memory.
#include "ui/wall_texture.h"

namespace qarnix {

namespace {

constexpr uint32_t kTgaHeaderSize = 18;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaTopLeftOrigin = 0x20;
constexpr uint8_t kTgaAlphaBits = 8;
constexpr uint32_t kLineTexels = 6;  // grid lines along the tile's borders

}  // namespace

std::vector<uint8_t> WallTextureTga() {
    std::vector<uint8_t> file(kTgaHeaderSize + kWallTextureSize * kWallTextureSize * 4, 0);
    file[2] = kTgaTrueColour;
    file[12] = kWallTextureSize & 0xFF;
    file[13] = kWallTextureSize >> 8;
    file[14] = kWallTextureSize & 0xFF;
    file[15] = kWallTextureSize >> 8;
    file[16] = 32;
    file[17] = kTgaTopLeftOrigin | kTgaAlphaBits;
    uint8_t* texel = file.data() + kTgaHeaderSize;
    for (uint32_t y = 0; y < kWallTextureSize; ++y) {
        for (uint32_t x = 0; x < kWallTextureSize; ++x, texel += 4) {
            const bool line = x < kLineTexels / 2 || x >= kWallTextureSize - kLineTexels / 2 || y < kLineTexels / 2 ||
                              y >= kWallTextureSize - kLineTexels / 2;
            // B, G, R, A; six times brighter on screen (the shader's Brightness).
            texel[0] = line ? 42 : 16;
            texel[1] = line ? 36 : 12;
            texel[2] = line ? 8 : 2;
            texel[3] = line ? 255 : 96;
        }
    }
    return file;
}

}  // namespace qarnix
