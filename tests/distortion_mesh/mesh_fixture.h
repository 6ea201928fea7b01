// Mesh files written by the tests into a temporary SDK tree, a headless renderer, and the
// "Distortion Mesh" log lines of each load.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/gl_renderer_impl.h"
#include "framework/renderer.h"
#include "rendering/distortion_mesh.h"
#include "rendering/distortion_mesh_format.h"
#include "rendering/projection_quad.h"
#include "core/logger_impl.h"

namespace qarnix::testing {

// One parsed log line, with the level stripped of its padding and the message stripped of its
// trailing newline.
struct LogLine {
    std::string level;
    std::string category;
    std::string message;
};

// Shared by CollectLine, which appends to it, and by MeshTest::Messages, which reads it; tests
// clear it right before a call so that only that call's lines are left.
inline std::vector<LogLine> g_lines;
// A log line is "[time] [LEVEL] category: message\n", the level padded with spaces.
inline void CollectLine(const char* text) {
    const std::string line(text);
    // If "] [" is missing, npos + 3 wraps around to 2, and the levelStart < 3 check below catches
    // that. In "[t] [ INFO] Distortion Mesh: Opening x.\n" the level is " INFO", the category is
    // "Distortion Mesh" and the message is "Opening x.".
    const size_t levelStart = line.find("] [") + 3, levelEnd = line.find(']', levelStart);
    const size_t categoryEnd = line.find(": ", levelEnd);
    // A line that does not fit the format is dropped without a record.
    if (levelStart < 3 || levelEnd == std::string::npos || categoryEnd == std::string::npos) return;
    std::string level = line.substr(levelStart, levelEnd - levelStart);
    level.erase(0, level.find_first_not_of(' '));
    // If the level is all spaces, the first erase empties it, and find_last_not_of gives npos + 1
    // == 0, so this erase does nothing.
    level.erase(level.find_last_not_of(' ') + 1);
    std::string message = line.substr(categoryEnd + 2);
    if (!message.empty() && message.back() == '\n') message.pop_back();
    // The category begins two characters past the level's ']', which skips "] ".
    g_lines.push_back({level, line.substr(levelEnd + 2, categoryEnd - levelEnd - 2), message});
}

struct MeshBlock {
    std::vector<uint16_t> indices;
    std::vector<DistortionMeshVertex> vertices;
};

// A block with n vertices (n ≥ 3) looking straight ahead, so each block is told apart by size.
inline MeshBlock BlockWithVertices(uint16_t n) {
    MeshBlock block;
    for (uint16_t i = 0; i < n; ++i) {
        // The vertices cycle through the four corners of a unit square centred on the origin:
        // (-0.5,-0.5), (0.5,-0.5), (-0.5,0.5), (0.5,0.5), then repeat.
        const float x = -0.5f + static_cast<float>(i % 2), y = -0.5f + static_cast<float>((i / 2) % 2);
        block.vertices.push_back({x, y, {x, y, -1}, {x, y, -1}, {x, y, -1}});
    }
    // A fan from vertex 0 gives n - 2 triangles, so n = 5 gives 9 indices; n < 3 gives none.
    for (uint16_t i = 0; i + 2 < n; ++i) block.indices.insert(block.indices.end(), {0, uint16_t(i + 1), uint16_t(i + 2)});
    return block;
}

// Builds a mesh file image by appending the raw in-memory bytes of each value, so the result is in
// host byte order.
class Bytes {
public:
    template <typename T>
    Bytes& Put(T value) {
        const auto* p = reinterpret_cast<const unsigned char*>(&value);
        data.insert(data.end(), p, p + sizeof value);
        return *this;
    }
    // Eight zero bytes.
    Bytes& Reserved() { return Put<uint64_t>(0); }
    Bytes& Indices(const std::vector<uint16_t>& indices) {
        for (auto i : indices) Put(i);
        return *this;
    }
    Bytes& Vertices(const std::vector<DistortionMeshVertex>& vertices) {
        const auto* p = reinterpret_cast<const unsigned char*>(vertices.data());
        // Copies whole structs, including any padding they have.
        data.insert(data.end(), p, p + vertices.size() * sizeof(DistortionMeshVertex));
        return *this;
    }
    // Block layout: a uint32 index count, then a uint16 vertex count, then the indices, then the
    // vertices.
    Bytes& Block(const MeshBlock& block) {
        Put<uint32_t>(static_cast<uint32_t>(block.indices.size()));
        Put<uint16_t>(static_cast<uint16_t>(block.vertices.size()));
        return Indices(block.indices).Vertices(block.vertices);
    }
    std::vector<unsigned char> data;
};

// Version-0 layout: a uint32 version 0, 8 reserved bytes, the byte size of the indices (2 bytes
// each, so 9 indices give 18), the byte size of the vertices, then both arrays.
inline Bytes Version0(const MeshBlock& block) {
    Bytes bytes;
    bytes.Put<uint32_t>(0).Reserved();
    bytes.Put<uint32_t>(static_cast<uint32_t>(block.indices.size() * 2));
    bytes.Put<uint32_t>(static_cast<uint32_t>(block.vertices.size() * sizeof(DistortionMeshVertex)));
    return bytes.Indices(block.indices).Vertices(block.vertices);
}

// Version-1 header: version 1, 8 reserved bytes, the first IPD, the IPD step and a uint16 block
// count. That is 22 bytes, so the count starts at offset 20; the blocks follow.
inline Bytes Version1(float first, float step, const std::vector<MeshBlock>& blocks) {
    Bytes bytes;
    bytes.Put<uint32_t>(1).Reserved().Put(first).Put(step).Put<uint16_t>(static_cast<uint16_t>(blocks.size()));
    for (const auto& block : blocks) bytes.Block(block);
    return bytes;
}

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name carries the process id and the test name, so concurrent runs do not
        // share files.
        sdk_ = std::filesystem::temp_directory_path() /
               ("qarnix_mesh_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(sdk_ / "SDK_Assets" / "DistortionMeshes");
        g_lines.clear();
        // The callback is installed before the renderer and the mesh exist, so every line they log
        // is captured.
        logger_.SetLineCallback(CollectLine);
        renderer_ = framework::Renderer::Create();
        ASSERT_NE(renderer_, nullptr);
        // The quads are filled before the mesh is built from them.
        MakeProjectionQuads(parameters_, quads_);
        mesh_ = std::make_unique<DistortionMesh>(*renderer_, quads_, &parameters_, sdk_.string() + "/");
    }
    void TearDown() override {
        // The mesh is released first because it was built on the renderer.
        mesh_.reset();
        renderer_.reset();
        std::filesystem::remove_all(sdk_);
    }

    void Write(const std::string& name, const Bytes& bytes) {
        // The stream closes at the end of this function, so the file is complete before any Load.
        std::ofstream out(sdk_ / "SDK_Assets" / "DistortionMeshes" / (name + ".mesh"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.data.size()));
    }
    std::string PathOf(const std::string& name) const {
        // This is the same string that appears in the mesh's "Opening"/"Could not open" messages.
        return sdk_.string() + "/SDK_Assets/DistortionMeshes/" + name + ".mesh";
    }
    // The tests expect two buffers for each loaded block: one vertex buffer and one index buffer.
    size_t LiveBuffers() { return renderer_->Internals().buffers.size(); }

    // Messages of the mesh category, each as "LEVEL message".
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& line : g_lines) {
            // A line from any other category is reported as a failure rather than filtered out.
            EXPECT_EQ(line.category, "Distortion Mesh") << line.message;
            out.push_back(line.level + " " + line.message);
        }
        return out;
    }

    std::filesystem::path sdk_;
    VRLoggerImpl logger_;
    std::unique_ptr<framework::Renderer> renderer_;
    RenderParameters parameters_ = kDualProjectionDefaults;
    ProjectionQuad quads_[kMaxViews];
    // Declared last, so it is destroyed before the parameters and quads it points to.
    std::unique_ptr<DistortionMesh> mesh_;
};

}  // namespace qarnix::testing
