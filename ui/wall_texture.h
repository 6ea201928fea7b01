// The wall's texture, made inside the library: a 256 × 256 uncompressed true-colour TGA at 32
// bits per pixel, one 200 mm square of the wall — a dim grid the bounds shader brightens.
#pragma once

#include <cstdint>
#include <vector>

namespace qarnix {

inline constexpr uint32_t kWallTextureSize = 256;

// The whole TGA file.
std::vector<uint8_t> WallTextureTga();

}  // namespace qarnix
