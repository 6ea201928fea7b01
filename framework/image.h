// Image files: loading into RGBA8 pixels, writing PNG, and textures made from images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/renderer_types.h"

namespace qarnix::framework {

class Renderer;

// RGBA8 pixels, first row the top of the picture.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Any format the decoder knows (PNG, TGA, JPEG, BMP...). Reports a missing or empty file.
bool LoadImageFile(const std::string& path, Image* out);
bool LoadImageFromMemory(const void* data, size_t bytes, Image* out);
// channels 1 to 4; rowBytes 0 means tightly packed.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, uint32_t channels, const void* pixels,
              uint32_t rowBytes = 0);
// A sampleable texture holding the image, its top row at texture coordinate v = 0.
uint32_t CreateTextureFromImage(Renderer& renderer, const Image& image,
                                TextureFormat format = TextureFormat::RGBA8);

}  // namespace qarnix::framework
