// Image decoding and PNG encoding; the one place the image library's implementation is compiled.
#include "framework/image.h"

#include <cstring>

#include "framework/file_system.h"
#include "framework/renderer.h"
#include "framework/report.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace qarnix::framework {
namespace {
// Decodes image bytes into tightly packed RGBA8 through the image library, always asking it for
// four channels whatever the source holds, and copies the result into an Image so the library's
// buffer is freed at once. LoadImageFile reads the whole file first and reports a missing, empty
// or undecodable file together with its path. WritePng and CreateTextureFromImage check their
// inputs before handing them on.
constexpr const char* kImageNotFound = "\"%s\": Image file not found.";
constexpr const char* kImageEmpty = "\"%s\": Image file is empty.";
constexpr int kRgba = 4;
}  // namespace

bool LoadImageFromMemory(const void* data, size_t bytes, Image* out) {
    // The decoder takes the length as an int, so larger inputs are refused before the cast.
    if (!data || !out || bytes == 0 || bytes > static_cast<size_t>(INT32_MAX)) return false;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(bytes), &width,
                                            &height, &channels, kRgba);
    if (!pixels) return false;
    out->width = static_cast<uint32_t>(width);
    out->height = static_cast<uint32_t>(height);
    // Four bytes per pixel: a 3×2 image copies 24 bytes.
    out->pixels.assign(pixels, pixels + size_t{out->width} * out->height * kRgba);
    stbi_image_free(pixels);
    return true;
}

bool LoadImageFile(const std::string& path, Image* out) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) {
        ReportError(kImageNotFound, path.c_str());
        return false;
    }
    // ReadWholeFile succeeds on an empty file, so emptiness has to be checked separately.
    if (bytes.empty()) {
        ReportError(kImageEmpty, path.c_str());
        return false;
    }
    if (!LoadImageFromMemory(bytes.data(), bytes.size(), out)) {
        ReportError("\"%s\": %s", path.c_str(), stbi_failure_reason());
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height, uint32_t channels, const void* pixels,
              uint32_t rowBytes) {
    if (!pixels || width == 0 || height == 0 || channels < 1 || channels > kRgba) return false;
    // Tightly packed rows: width 640 with 3 channels gives 1920 bytes per row.
    if (rowBytes == 0) rowBytes = width * channels;
    return stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height),
                          static_cast<int>(channels), pixels, static_cast<int>(rowBytes)) != 0;
}

uint32_t CreateTextureFromImage(Renderer& renderer, const Image& image, TextureFormat format) {
    // Image pixels are always RGBA8, so only those two formats match and at least width·height·4
    // bytes must be present: a 2×2 image needs 16.
    if (image.pixels.size() < size_t{image.width} * image.height * kRgba) return kInvalidId;
    if (format != TextureFormat::RGBA8 && format != TextureFormat::RGBA8_sRGB) return kInvalidId;
    TextureDesc desc;
    desc.width = image.width;
    desc.height = image.height;
    desc.format = format;
    return renderer.CreateTexture(desc, image.pixels.data());
}

}  // namespace qarnix::framework
