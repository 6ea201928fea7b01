// The ".ri" loader: files written by the project's writer loaded back, M = T = 0, every way a
// count can run past the file's end (nothing returned, the error logged), indices and image
// names that cannot be used, a missing file, and the path rules with their 260-character limit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/file_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_dirs.h"
#include "tools/hardware_models/ri_file_writer.h"
#include "ui/device_render_info.h"

namespace qarnix {
namespace {

// Four vertices make a square in the z = 0 plane, with two triangles over indices 0 to 3. Each
// array has three floats per vertex, except the texture coordinates, which have two.
tools::RiMesh Square(uint32_t firstWord) {
    tools::RiMesh mesh;
    mesh.firstWord = firstWord;
    mesh.positions = {-100, 100, 0, 100, 100, 0, -100, -100, 0, 100, -100, 0};
    mesh.texCoords = {0, 0, 1, 0, 0, 1, 1, 1};
    mesh.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    mesh.tangents = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    mesh.binormals = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
    mesh.indices = {0, 1, 2, 2, 1, 3};
    return mesh;
}

// The second mesh keeps the square's four vertices but has a single triangle. The second texture
// changes only values[0], so the rest of its values keep the writer's defaults.
std::vector<uint8_t> TwoMeshFile() {
    tools::RiMesh triangle = Square(9);
    triangle.indices = {0, 1, 2};
    tools::RiTexture first, second;
    first.imageName = "body.tga";
    second.imageName = "ring.png";
    second.values[0] = 0.25f;
    return tools::RiFileBytes({Square(7), triangle}, {first, second});
}

// memcpy writes the value in the machine's own byte order. The offset must leave four bytes in the
// vector.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) { std::memcpy(&bytes[offset], &value, 4); }

class DeviceRenderInfoTest : public ::testing::Test {
protected:
    // Each call rewrites device.ri in the test directory and loads it by name without its
    // extension. The info is reset and three empty textures are added first, so the tests can see
    // whether a failed load clears what the caller passed in.
    RenderInfoStatus Load(const std::vector<uint8_t>& bytes) {
        std::ofstream(dirs_.root() / "device.ri", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        info_ = RenderInfo{};
        info_.textures.resize(3);  // a failed load must not leave these behind
        return DeviceRenderInfo::Load("device", &info_, dirs_.root().c_str());
    }
    test::TestDirs dirs_;
    test::LogCapture log_;
    RenderInfo info_;
};

TEST_F(DeviceRenderInfoTest, AWrittenFileLoadsBackArrayByArray) {
    ASSERT_EQ(Load(TwoMeshFile()), RenderInfoStatus::Loaded);
    ASSERT_EQ(info_.meshes.size(), 2u);
    ASSERT_EQ(info_.textures.size(), 2u);
    const RenderInfoMesh& square = info_.meshes[0];
    const tools::RiMesh expected = Square(7);
    EXPECT_EQ(square.firstWord, 7u);
    EXPECT_EQ(square.vertexCount, 4u);
    EXPECT_EQ(square.indexCount, 6u);
    EXPECT_EQ(square.indices, expected.indices);
    EXPECT_EQ(square.texCoords, expected.texCoords);
    EXPECT_EQ(square.positions, expected.positions);
    EXPECT_EQ(square.normals, expected.normals);
    EXPECT_EQ(square.tangents, expected.tangents);
    EXPECT_EQ(square.binormals, expected.binormals);
    EXPECT_EQ(info_.meshes[1].firstWord, 9u);
    EXPECT_EQ(info_.meshes[1].indexCount, 3u);
    EXPECT_EQ(info_.textures[0].imageName, "body.tga");
    EXPECT_EQ(info_.textures[1].imageName, "ring.png");
    EXPECT_FLOAT_EQ(info_.textures[1].values[0], 0.25f);
    EXPECT_FLOAT_EQ(info_.textures[1].values[3], 1.0f);
    // The raw record starts with the name and its terminator: eight characters plus the NUL makes
    // nine bytes.
    EXPECT_EQ(std::memcmp(info_.textures[1].record.data(), "ring.png", 9), 0);
}

TEST_F(DeviceRenderInfoTest, NoMeshesAndNoTexturesLoadsEmpty) {
    ASSERT_EQ(Load(tools::RiFileBytes({}, {})), RenderInfoStatus::Loaded);
    EXPECT_TRUE(info_.meshes.empty());
    EXPECT_TRUE(info_.textures.empty());
}

// The loop tries every prefix of the first 40 bytes, which covers the header and the first mesh's
// counts, and then every 97th length. Each cut, including the empty file at 0, must count as
// Malformed rather than Missing, leave both arrays empty and log something under DeviceUtils.
TEST_F(DeviceRenderInfoTest, EveryCutOfTheFileFailsCleanly) {
    const std::vector<uint8_t> whole = TwoMeshFile();
    for (size_t cut = 0; cut < whole.size(); cut += (cut < 40 ? 1 : 97)) {
        SCOPED_TRACE(cut);
        test::LogCapture::Clear();
        EXPECT_EQ(Load({whole.begin(), whole.begin() + std::ptrdiff_t(cut)}), RenderInfoStatus::Malformed);
        EXPECT_TRUE(info_.meshes.empty());
        EXPECT_TRUE(info_.textures.empty());
        EXPECT_NE(test::LogCapture::All().find("DeviceUtils: "), std::string::npos);
    }
}

TEST_F(DeviceRenderInfoTest, CountsThatRunPastTheEndAreRefusedBeforeAnythingIsAllocated) {
    // Offsets in the two-mesh file: header 0-15, first mesh's counts at 20 (V) and 24 (I).
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
        const char* text;
    };
    // 0xFFFFFFFF and 0x80000000 in the mesh and texture counts read as negative and get their own
    // message. The same 0xFFFFFFFF as a vertex count is reported only as running past the end.
    // Offset 28 is the first index of the first mesh, and 4 equals its vertex count, so the index
    // is one past the last valid value, 3.
    const Case cases[] = {
        {"mesh count 2^31 - 1", 4, 0x7FFFFFFFu, "its meshes run past the end of the file"},
        {"mesh count 3", 4, 3, "its meshes run past the end of the file"},
        {"negative mesh count", 4, 0xFFFFFFFFu, "its mesh count is negative"},
        {"texture count 3", 12, 3, "its texture records run past the end of the file"},
        {"texture count 2^31 - 1", 12, 0x7FFFFFFFu, "its texture records run past the end of the file"},
        {"negative texture count", 12, 0x80000000u, "its texture count is negative"},
        {"vertex count 2^32 - 1", 20, 0xFFFFFFFFu, "its meshes run past the end of the file"},
        {"index count 2^30", 24, 0x40000000u, "its meshes run past the end of the file"},
        {"index count 2^32 - 1", 24, 0xFFFFFFFFu, "its meshes run past the end of the file"},
        {"an index past the vertices", 28, 4, "an index is past its mesh's vertices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture::Clear();
        std::vector<uint8_t> bytes = TwoMeshFile();
        PutU32(bytes, c.offset, c.value);
        EXPECT_EQ(Load(bytes), RenderInfoStatus::Malformed);
        EXPECT_TRUE(info_.meshes.empty());
        EXPECT_TRUE(info_.textures.empty());
        // The message quotes the full path of the file that was read, followed by the reason.
        EXPECT_TRUE(test::LogCapture::Has("DeviceUtils", "\"" + (dirs_.root() / "device.ri").string() +
                                                             "\" is not a usable device render info file: " + c.text))
            << test::LogCapture::All();
    }
}

TEST_F(DeviceRenderInfoTest, AnImageNameWithoutItsTerminatorIsRefused) {
    std::vector<uint8_t> bytes = TwoMeshFile();
    // The last texture record ends the file. Filling its whole image-name field with 'a' leaves no
    // NUL inside the field.
    const size_t lastRecord = bytes.size() - kRiTextureRecordSize;
    std::memset(&bytes[lastRecord], 'a', kRiImageNameSize);
    EXPECT_EQ(Load(bytes), RenderInfoStatus::Malformed);
    EXPECT_TRUE(test::LogCapture::Has("DeviceUtils", "\"" + (dirs_.root() / "device.ri").string() +
                                                         "\" is not a usable device render info file: an image "
                                                         "name has no terminator."));
}

// An absent file returns its own status and logs nothing, unlike a file that is present but bad.
TEST_F(DeviceRenderInfoTest, AMissingFileLoadsNothingAndSaysNothing) {
    RenderInfo info;
    EXPECT_EQ(DeviceRenderInfo::Load("absent", &info, dirs_.root().c_str()), RenderInfoStatus::Missing);
    EXPECT_TRUE(info.meshes.empty());
    EXPECT_EQ(test::LogCapture::All().find("DeviceUtils"), std::string::npos);
}

// A directory with or without a trailing '/' or '\\' gets exactly one separator before name +
// ".ri". A null directory falls back to the model directory set here, which is cleared at the end
// so it does not leak into other tests.
TEST_F(DeviceRenderInfoTest, PathsJoinWithOneSeparatorAndMustFitIn260Characters) {
    framework::SetModelDirectory("/sdk/SDK_Assets/Hardware/");
    struct Case {
        const char* directory;  // null: the model directory
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"/models", "wand", "/models/wand.ri"},
        {"/models/", "wand", "/models/wand.ri"},
        {"C:\\models\\", "wand", "C:\\models\\wand.ri"},
        {nullptr, "LighthouseTracker", "/sdk/SDK_Assets/Hardware/LighthouseTracker.ri"},
    };
    for (const Case& c : cases) {
        std::string path;
        ASSERT_TRUE(DeviceRenderInfo::PathFor(c.name, c.directory, &path));
        EXPECT_EQ(path, c.path);
    }
    // "/" + directory + "/x.ri": 259 characters and the terminator.
    const std::string fits(259 - std::strlen("//x.ri"), 'd');
    std::string path;
    EXPECT_TRUE(DeviceRenderInfo::PathFor("x", ("/" + fits).c_str(), &path));
    EXPECT_EQ(path.size(), 259u);
    EXPECT_FALSE(DeviceRenderInfo::PathFor("xy", ("/" + fits).c_str(), &path));

    RenderInfo info;
    // Load refuses the same over-long path with PathTooLong and logs the reason.
    EXPECT_EQ(DeviceRenderInfo::Load("xy", &info, ("/" + fits).c_str()), RenderInfoStatus::PathTooLong);
    EXPECT_TRUE(test::LogCapture::Has("DeviceUtils", "Given directory is too long to use for DeviceRenderInfo."));
    framework::SetModelDirectory("");
}

}  // namespace
}  // namespace qarnix
