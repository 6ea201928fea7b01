// One headless renderer, the SDK's rev1 distortion mesh (on the GPU and as CPU arrays) and
// test images, shared by every test of the program: llvmpipe is slow to set up and to draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/renderer.h"
#include "framework/report.h"
#include "rendering/distortion_mesh.h"
#include "rendering/projection_quad.h"
#include "rendering/render_parameters.h"
#include "rendering/shaders/distortion_programs.h"
#include "tests/compositor/reference_pixel_stage.h"

namespace qarnix::testing {

// Reports of the framework, kept for tests that look for a message.
class CollectedReports : public framework::LogManager {
public:
    void Write(const char* text, int, bool) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

struct SharedGl {
    std::unique_ptr<framework::Renderer> renderer;
    std::unique_ptr<DistortionPrograms> programs;
    RenderParameters parameters = kDualProjectionDefaults;
    ProjectionQuad meshQuads[kMaxViews]{};
    std::unique_ptr<DistortionMesh> mesh;  // rev1 at its first IPD
    std::vector<DistortionMeshVertex> vertices;
    std::vector<uint16_t> indices;
    DistortionMeshBuffers buffers{};
};

// Created on first use, destroyed at the end of the program.
SharedGl& Gl();

// An image with different content in each channel: soft-edged columns in red, rows in
// green, diagonals in blue. Neighbouring texels differ by little, so that filtering
// differences between the GPU and the reference stay far below the tolerance.
CpuImage GridImage(uint32_t width, uint32_t height, uint32_t seed = 0, double rampTexels = 4.0);
CpuImage UniformImage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
// Rows of the image reversed: the same picture stored top row first.
CpuImage Flipped(const CpuImage& image);

uint32_t UploadTexture(const CpuImage& image);
uint32_t MakeTarget(uint32_t width, uint32_t height);
std::vector<uint8_t> ReadStorage(uint32_t target, uint32_t width, uint32_t height);
// The texels of a texture, as stored.
CpuImage ReadImage(uint32_t texture, uint32_t width, uint32_t height);

// Compares a surface read back in storage order with the reference: every drawn pixel
// away from a plane's border within tolerance. Returns the number of pixels compared and
// adds a failure with the worst pixel otherwise.
size_t ExpectMatchesReference(const std::vector<uint8_t>& surface, const std::vector<ReferencePixel>& reference,
                              uint32_t width, double tolerance, const std::string& what);

}  // namespace qarnix::testing
