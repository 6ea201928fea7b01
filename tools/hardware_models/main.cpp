// Generates the SDK's hardware models: a ".ri" file and its texture (a TGA) for each tracked
// device the runtime knows, and the play-area wall's texture.
//
//   qarnix_hardware_models --out DIR [--wall FILE]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/hardware_models/model_shapes.h"
#include "tools/hardware_models/ri_file_writer.h"
#include "ui/wall_texture.h"

namespace {

using qarnix::tools::RiMesh;
using qarnix::tools::RiTexture;

constexpr uint32_t kTextureSize = 64;

struct Device {
    const char* name;
    uint8_t colour[3];  // the body's colour, lighter towards the texture's centre
    void (*build)(RiMesh* mesh);
};

// A wand: a long handle along −z with a light bar on top.
void BuildWand(RiMesh* mesh) {
    const float handle[3] = {0, 0, -90}, handleSize[3] = {32, 32, 240};
    const float bar[3] = {0, 22, -150}, barSize[3] = {14, 12, 90};
    qarnix::tools::AddBox(mesh, handle, handleSize);
    qarnix::tools::AddBox(mesh, bar, barSize);
}

// A controller: a handle and the tracking ring's octagon around its head.
void BuildController(RiMesh* mesh) {
    const float handle[3] = {0, -60, 20}, handleSize[3] = {38, 120, 42};
    const float head[3] = {0, 20, 0};
    qarnix::tools::AddBox(mesh, handle, handleSize);
    qarnix::tools::AddPrism(mesh, head, 55, 24, 8);
}

// A tracker: a flat puck.
void BuildTracker(RiMesh* mesh) {
    const float centre[3] = {0, 0, 0};
    qarnix::tools::AddPrism(mesh, centre, 50, 40, 12);
}

const Device kDevices[] = {
    {"PhaseSpaceWand", {40, 90, 200}, BuildWand},
    {"LighthouseController", {70, 70, 80}, BuildController},
    {"LighthouseTracker", {60, 60, 70}, BuildTracker},
};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

// An uncompressed 32-bit TGA, rows top first.
std::vector<uint8_t> DeviceTexture(const uint8_t colour[3]) {
    std::vector<uint8_t> file(18 + kTextureSize * kTextureSize * 4, 0);
    file[2] = 2;
    file[12] = kTextureSize;
    file[14] = kTextureSize;
    file[16] = 32;
    file[17] = 0x28;  // top-left origin, 8 alpha bits
    uint8_t* texel = file.data() + 18;
    for (uint32_t y = 0; y < kTextureSize; ++y) {
        for (uint32_t x = 0; x < kTextureSize; ++x, texel += 4) {
            const float dx = (float(x) + 0.5f) / kTextureSize - 0.5f, dy = (float(y) + 0.5f) / kTextureSize - 0.5f;
            const float light = 1.4f - 1.2f * (dx * dx + dy * dy);
            for (int c = 0; c < 3; ++c) {
                const float value = float(colour[2 - c]) * light;  // B, G, R
                texel[c] = uint8_t(value > 255.0f ? 255.0f : value);
            }
            texel[3] = 255;
        }
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, wall;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        else if (std::strcmp(argv[i], "--wall") == 0) wall = argv[i + 1];
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: %s --out DIR [--wall FILE]\n", argv[0]);
        return 2;
    }
    if (out.back() != '/') out += '/';
    for (const Device& device : kDevices) {
        RiMesh mesh;
        device.build(&mesh);
        RiTexture texture;
        texture.imageName = std::string(device.name) + ".tga";
        if (!qarnix::tools::WriteRiFile(out + device.name + ".ri", {mesh}, {texture}) ||
            !WriteFile(out + texture.imageName, DeviceTexture(device.colour))) {
            std::fprintf(stderr, "could not write %s%s\n", out.c_str(), device.name);
            return 1;
        }
    }
    if (!wall.empty() && !WriteFile(wall, qarnix::WallTextureTga())) {
        std::fprintf(stderr, "could not write %s\n", wall.c_str());
        return 1;
    }
    return 0;
}
