// A headless renderer with helpers to draw into render targets and read their pixels back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/renderer.h"
#include "framework/report.h"

namespace qarnix::framework::testing {

using Rgba = std::array<uint8_t, 4>;

// Collects framework reports instead of showing them.
class ReportCollector : public LogManager {
public:
    void Write(const char* text, int level, bool) override { reports.push_back({level, text}); }
    std::vector<std::pair<int, std::string>> reports;
};

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSink(&collector_);
        renderer_ = Renderer::Create();
        ASSERT_NE(renderer_, nullptr);
    }
    void TearDown() override {
        renderer_.reset();
        SetLogSink(nullptr);
    }

    uint32_t MakeTarget(uint32_t width, uint32_t height, bool depth = false) {
        TextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.renderTarget = true;
        desc.depth = depth;
        return renderer_->CreateTexture(desc);
    }

    // Pixels of a target, first row the top of the picture.
    std::vector<Rgba> Read(uint32_t target, uint32_t width, uint32_t height) {
        std::vector<Rgba> pixels(size_t{width} * height);
        EXPECT_TRUE(renderer_->ReadTexture(target, pixels.data(), pixels.size() * 4, RowOrder::TopDown));
        return pixels;
    }

    static std::string Hex(const Rgba& c) {
        char text[16];
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x", c[0], c[1], c[2], c[3]);
        return text;
    }

    ReportCollector collector_;
    std::unique_ptr<Renderer> renderer_;
};

// Vertex of the test shaders: position x, y and colour r, g, b.
struct ColorVertex {
    float x, y, r, g, b;
};

inline constexpr const char* kColorVertexShader = R"(#version 450 core
in vec2 Position;
in vec3 Color;
out vec3 color;
uniform vec2 InstanceStep;
void main() {
    color = Color;
    gl_Position = vec4(Position + InstanceStep * float(gl_InstanceID), 0.0, 1.0);
})";

inline constexpr const char* kColorFragmentShader = R"(#version 450 core
in vec3 color;
out vec4 result;
void main() { result = vec4(color, 1.0); })";

// A triangle from the vertex id that covers the whole target.
inline constexpr const char* kFullScreenVertexShader = R"(#version 450 core
out vec2 uv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

}  // namespace qarnix::framework::testing
