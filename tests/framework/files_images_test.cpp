// Files with bounded reads, PNG written and read back, textures from image files.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/file_system.h"
#include "framework/image.h"
#include "tests/framework/renderer_fixture.h"

namespace qarnix::framework::testing {
namespace {

// Adds a per-test temporary directory on top of the headless renderer. The base is set up first
// and torn down last.
class FilesTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("qarnix_framework_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        RendererTest::TearDown();
    }
    std::filesystem::path dir_;
};

// The file holds 10 bytes. After reading 4 and skipping 2, 4 remain, so ReadExact(5) and Skip(5)
// fail. Read then returns the 4 bytes it could get, which shows the failed calls did not move the
// position.
TEST_F(FilesTest, ReadsAreBoundedBySize) {
    const auto path = (dir_ / "data.bin").string();
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // Open.
    std::ofstream(path, std::ios::binary) << "0123456789";
    auto file = File::Open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), 10u);
    char buffer[8] = {};
    ASSERT_TRUE(file->ReadExact(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "0123");
    ASSERT_TRUE(file->Skip(2));
    EXPECT_FALSE(file->ReadExact(buffer, 5));  // only 4 left
    EXPECT_FALSE(file->Skip(5));
    EXPECT_EQ(file->Read(buffer, 8), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(File::Open((dir_ / "missing").string()), nullptr);
    EXPECT_EQ(File::Open(dir_.string()), nullptr);  // a directory is not a file
}

// A green target is read top-down, written as a 4-channel PNG, loaded back and made into a
// texture. Both the decoded pixels and the texture's stored bytes must match.
TEST_F(FilesTest, RenderedPixelsSurviveAPngRoundTripIntoATexture) {
    constexpr uint32_t kWidth = 4, kHeight = 2;
    const uint32_t target = MakeTarget(kWidth, kHeight);
    const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    ASSERT_TRUE(renderer_->ClearRenderTarget(target, color));
    auto pixels = Read(target, kWidth, kHeight);
    const auto path = (dir_ / "capture.png").string();
    ASSERT_TRUE(WritePng(path, kWidth, kHeight, 4, pixels.data()));

    Image image;
    ASSERT_TRUE(LoadImageFile(path, &image));
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    // Compares image.pixels.size() bytes, so the decoded image must hold 4 bytes per pixel, like
    // the 8 Rgba pixels read (32 bytes).
    EXPECT_EQ(0, std::memcmp(image.pixels.data(), pixels.data(), image.pixels.size()));
    const uint32_t texture = CreateTextureFromImage(*renderer_, image);
    ASSERT_NE(texture, kInvalidId);
    std::vector<uint8_t> back(image.pixels.size());
    ASSERT_TRUE(renderer_->ReadTexture(texture, back.data(), back.size(), RowOrder::Storage));
    EXPECT_EQ(back, image.pixels);
}

// Each failure yields exactly one error report starting with the quoted path; the junk case checks
// only that prefix.
TEST_F(FilesTest, MissingEmptyAndUndecodableImagesAreReported) {
    const auto empty = (dir_ / "empty.png").string(), junk = (dir_ / "junk.png").string();
    // Creates a zero-byte file.
    std::ofstream(empty, std::ios::binary).flush();
    std::ofstream(junk, std::ios::binary) << "not an image";
    const auto missing = (dir_ / "missing.png").string();
    const struct {
        std::string path;
        std::string report;
    } cases[] = {
        {missing, "\"" + missing + "\": Image file not found."},
        {empty, "\"" + empty + "\": Image file is empty."},
        {junk, "\"" + junk + "\": "},
    };
    for (const auto& c : cases) {
        collector_.reports.clear();
        Image image;
        EXPECT_FALSE(LoadImageFile(c.path, &image)) << c.path;
        ASSERT_EQ(collector_.reports.size(), 1u) << c.path;
        EXPECT_EQ(collector_.reports[0].first, ReportLevel_Error);
        EXPECT_EQ(collector_.reports[0].second.rfind(c.report, 0), 0u) << collector_.reports[0].second;
    }
}

}  // namespace
}  // namespace qarnix::framework::testing
