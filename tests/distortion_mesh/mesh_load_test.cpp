// Loading mesh files: versions, nearest-IPD choice, repeated loads and damaged files.
#include <cmath>
#include <limits>

#include "tests/distortion_mesh/mesh_fixture.h"

namespace qarnix::testing {
namespace {

// Block k is keyed at IPD 60 + k.
constexpr float kFirst = 60.0f, kStep = 1.0f;
constexpr uint16_t kBlocks = 9;  // IPDs 60 … 68

// Block k has k + 3 vertices, so a record tells which block it came from.
std::vector<MeshBlock> SeriesBlocks(uint16_t count = kBlocks) {
    std::vector<MeshBlock> blocks;
    for (uint16_t k = 0; k < count; ++k) blocks.push_back(BlockWithVertices(static_cast<uint16_t>(k + 3)));
    return blocks;
}
// Only for whole IPDs in the series; for example, IPD 64 gives 64 - 60 + 3 = 7 vertices.
uint32_t VerticesOfIpd(float ipd) { return static_cast<uint32_t>(ipd - kFirst) + 3; }

// A version-0 file is keyed by the single IPD -1. A later Load of the same name with another IPD
// opens nothing, so it logs nothing.
TEST_F(MeshTest, Version0AnswersEveryIpdWithItsSingleMesh) {
    const MeshBlock block = BlockWithVertices(5);
    Write("single", Version0(block));
    ASSERT_TRUE(mesh_->Load("single", 64.0f));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"INFO Opening distortion mesh " + PathOf("single") + ".",
                                                    "INFO Loading distortion mesh version 0."}));
    EXPECT_EQ(mesh_->Version(), 0);
    EXPECT_EQ(mesh_->LoadedIpds(), std::set<float>{-1.0f});
    for (float ipd : {-1.0f, 50.0f, 63.5f, 80.0f}) {
        const DistortionMeshBuffers buffers = mesh_->GetMeshForIpd(ipd);
        EXPECT_EQ(buffers.vertexCount, 5u);
        EXPECT_EQ(buffers.indexCount, block.indices.size());
        EXPECT_NE(buffers.VertexBufferID, framework::kInvalidId);
        EXPECT_NE(buffers.IndexBufferID, framework::kInvalidId);
    }
    // Any IPD of a loaded version-0 mesh is already there.
    g_lines.clear();
    EXPECT_TRUE(mesh_->Load("single", 70.0f));
    EXPECT_TRUE(g_lines.empty());
}

// 64.5 lies halfway between 64 and 65 and takes 64; 64.6 takes 65. IPDs outside 60…68 clamp to the
// end blocks.
TEST_F(MeshTest, Version1LoadsOnlyTheNearestBlockWithTiesToTheLower) {
    Write("series", Version1(kFirst, kStep, SeriesBlocks()));
    const struct {
        float requested, loaded;
    } cases[] = {{64.0f, 64.0f}, {64.5f, 64.0f}, {64.6f, 65.0f}, {60.0f, 60.0f}, {10.0f, 60.0f},
                 {68.0f, 68.0f}, {100.0f, 68.0f}, {-5.0f, 60.0f}};
    for (const auto& c : cases) {
        // Each case uses a fresh mesh, so LiveBuffers staying at 2 also checks that the previous
        // case's mesh released its buffers.
        DistortionMesh mesh(*renderer_, quads_, &parameters_, sdk_.string() + "/");
        g_lines.clear();
        ASSERT_TRUE(mesh.Load("series", c.requested)) << c.requested;
        EXPECT_EQ(mesh.LoadedIpds(), std::set<float>{c.loaded}) << c.requested;
        EXPECT_EQ(mesh.GetMeshForIpd(c.requested).vertexCount, VerticesOfIpd(c.loaded));
        char expected[96];
        // %.3f prints 64 as "64.000", matching the mesh's message.
        std::snprintf(expected, sizeof expected, "INFO Loading distortion mesh version 1. Loading IPD (%.3f)",
                      c.loaded);
        EXPECT_EQ(Messages().back(), expected);
        EXPECT_EQ(LiveBuffers(), 2u);
    }
}

// IPD -1 asks for every block, giving 9 blocks and 18 buffers.
TEST_F(MeshTest, AllIpdsLoadEveryBlockAndQueriesPickTheNearestKey) {
    Write("series", Version1(kFirst, kStep, SeriesBlocks()));
    ASSERT_TRUE(mesh_->Load("series", -1.0f));
    EXPECT_EQ(Messages().back(),
              "INFO Loading distortion mesh version 1. Loading all IPD meshes (60.000 to 68.000 with step 1.000)");
    EXPECT_EQ(mesh_->LoadedIpds().size(), kBlocks);
    EXPECT_EQ(LiveBuffers(), 2u * kBlocks);
    const struct {
        float query, key;
    } cases[] = {{63.2f, 63.0f}, {63.5f, 63.0f}, {63.51f, 64.0f}, {59.0f, 60.0f}, {60.0f, 60.0f}, {100.0f, 68.0f}};
    for (const auto& c : cases) EXPECT_EQ(mesh_->GetMeshForIpd(c.query).vertexCount, VerticesOfIpd(c.key)) << c.query;
}

// A series with zero blocks still loads; querying it logs an error and returns zero counts with
// all-ones buffer ids.
TEST_F(MeshTest, EmptySeriesLoadsNothingAndQueriesReportIt) {
    Write("none", Version1(kFirst, kStep, {}));
    ASSERT_TRUE(mesh_->Load("none", 64.0f));
    EXPECT_TRUE(mesh_->LoadedIpds().empty());
    g_lines.clear();
    const DistortionMeshBuffers buffers = mesh_->GetMeshForIpd(64.0f);
    EXPECT_EQ(Messages(), std::vector<std::string>{"ERROR No distortion mesh loaded!"});
    EXPECT_EQ(buffers.vertexCount, 0u);
    EXPECT_EQ(buffers.indexCount, 0u);
    EXPECT_EQ(buffers.VertexBufferID, 0xFFFFFFFFu);
    EXPECT_EQ(buffers.IndexBufferID, 0xFFFFFFFFu);
    ASSERT_TRUE(mesh_->Load("none", -1.0f));  // all of none
    EXPECT_TRUE(mesh_->LoadedIpds().empty());
}

// Same name and IPD: the file is not even opened. A new IPD adds a block. A new name drops
// everything before loading.
TEST_F(MeshTest, SameNameAndIpdReadsOnceNewIpdsAddAndNewNamesReplace) {
    Write("series", Version1(kFirst, kStep, SeriesBlocks()));
    Write("other", Version0(BlockWithVertices(4)));
    ASSERT_TRUE(mesh_->Load("series", 64.0f));
    g_lines.clear();
    ASSERT_TRUE(mesh_->Load("series", 64.0f));
    EXPECT_TRUE(g_lines.empty());  // not even opened
    ASSERT_TRUE(mesh_->Load("series", 66.0f));
    EXPECT_EQ(mesh_->LoadedIpds(), (std::set<float>{64.0f, 66.0f}));
    // 64.4 chooses block 64 again: it replaces its buffers rather than leaking them.
    ASSERT_TRUE(mesh_->Load("series", 64.4f));
    // Blocks 64 and 66, two buffers each.
    EXPECT_EQ(LiveBuffers(), 4u);
    ASSERT_TRUE(mesh_->Load("other", 64.0f));
    // The version-0 file replaces all of the series' blocks with its single -1 entry.
    EXPECT_EQ(mesh_->LoadedIpds(), std::set<float>{-1.0f});
    EXPECT_EQ(mesh_->Name(), "other");
    EXPECT_EQ(LiveBuffers(), 2u);
}

// Reload repeats a single loaded IPD; with two or more loaded it loads every block. Clear resets
// the version to -1, the name to empty, and each view's visible and hidden area meshes.
TEST_F(MeshTest, ReloadKeepsTheSingleIpdOrReloadsAllAndClearEmptiesEverything) {
    Write("series", Version1(kFirst, kStep, SeriesBlocks()));
    ASSERT_TRUE(mesh_->Load("series", 62.0f));
    ASSERT_TRUE(mesh_->Reload());
    EXPECT_EQ(mesh_->LoadedIpds(), std::set<float>{62.0f});
    EXPECT_EQ(LiveBuffers(), 2u);
    ASSERT_TRUE(mesh_->Load("series", 63.0f));
    ASSERT_TRUE(mesh_->Reload());  // two IPDs loaded: the reload takes all
    EXPECT_EQ(mesh_->LoadedIpds().size(), kBlocks);
    EXPECT_EQ(LiveBuffers(), 2u * kBlocks);
    mesh_->Clear();
    EXPECT_EQ(mesh_->Version(), -1);
    EXPECT_EQ(mesh_->Name(), "");
    EXPECT_TRUE(mesh_->LoadedIpds().empty());
    EXPECT_EQ(LiveBuffers(), 0u);
    for (uint32_t view = 0; view < kMaxViews; ++view) {
        EXPECT_EQ(mesh_->VisibleAreaMesh(view).TriangleCount(), 0u);
        EXPECT_EQ(mesh_->HiddenAreaMesh(view).TriangleCount(), 0u);
    }
}

// The drop count must not exceed the size, or the size_t subtraction wraps around.
Bytes Truncated(Bytes bytes, size_t drop) {
    bytes.data.resize(bytes.data.size() - drop);
    return bytes;
}

TEST_F(MeshTest, DamagedFilesFailWithTheirMessageAndLeaveNothingBehind) {
    const std::string kBadVersion = "ERROR Bad distortion mesh file.  Could not retrieve valid version.";
    const std::string kCorrupted = "ERROR Bad distortion mesh file.  Corrupted data.";
    const std::string kNoBuffers = "ERROR Could not create vertex/index buffers for distortion mesh.";
    const MeshBlock block = BlockWithVertices(4);
    MeshBlock badIndex = block;
    badIndex.indices.back() = 4;  // one past the last vertex
    MeshBlock noIndices = block;
    noIndices.indices.clear();
    Bytes overCount = Version1(kFirst, kStep, {block, block});
    // Offset 20 is where the 22-byte header's uint16 block count begins.
    overCount.data[20] = 3;  // claims three blocks, holds two
    Bytes hugeBlock;
    hugeBlock.Put<uint32_t>(1).Reserved().Put(kFirst).Put(kStep).Put<uint16_t>(1);
    // An index count of 0xFFFFFFFF, far beyond the bytes that follow.
    hugeBlock.Put<uint32_t>(0xFFFFFFFFu).Put<uint16_t>(4).Indices(block.indices).Vertices(block.vertices);
    Bytes hugeVersion0;
    // Both byte sizes are near 4 GiB, while only the indices follow.
    hugeVersion0.Put<uint32_t>(0).Reserved().Put<uint32_t>(0xFFFFFFF0u).Put<uint32_t>(0xFFFFFFF0u);
    hugeVersion0.Indices(block.indices);
    const struct {
        const char* what;
        Bytes bytes;
        float ipd;
        std::vector<std::string> errors;
    } cases[] = {
        {"empty file", Bytes{}, 64.0f, {kBadVersion}},
        {"two bytes", Bytes{}.Put<uint16_t>(0), 64.0f, {kBadVersion}},
        {"version 7", Bytes{}.Put<uint32_t>(7), 64.0f, {kBadVersion}},
        {"version 2", Bytes{}.Put<uint32_t>(2).Reserved(), 64.0f, {kCorrupted}},
        {"short version-0 header", Bytes{}.Put<uint32_t>(0).Reserved(), 64.0f, {kCorrupted}},
        {"version-0 sizes past the end", hugeVersion0, 64.0f, {kCorrupted}},
        {"version-0 vertices cut", Truncated(Version0(block), 1), 64.0f, {kCorrupted}},
        {"short version-1 header", Truncated(Version1(kFirst, kStep, {}), 1), 64.0f, {kCorrupted}},
        {"index count past the end", hugeBlock, 64.0f, {kCorrupted}},
        {"index count past the end, all IPDs", hugeBlock, -1.0f, {kCorrupted}},
        {"vertices cut", Truncated(Version1(kFirst, kStep, {block}), 4), 64.0f, {kCorrupted}},
        {"more blocks than the file holds", overCount, -1.0f, {kCorrupted}},
        {"skipped block past the end", Truncated(Version1(kFirst, kStep, {block, block}), 100), 61.0f, {kCorrupted}},
        {"index past the vertices", Version1(kFirst, kStep, {block, badIndex}), -1.0f, {kCorrupted}},
        {"no indices", Version1(kFirst, kStep, {noIndices}), 60.0f, {kNoBuffers, kCorrupted}},
        {"IPD not a number", Version1(std::nanf(""), kStep, {block}), -1.0f, {kCorrupted}},
        {"IPD step without end", Version1(kFirst, std::numeric_limits<float>::infinity(), {block, block}), 61.0f,
         {kCorrupted}},
    };
    // All cases share mesh_, so each failed load must leave no buffers, no IPDs and version -1;
    // otherwise the next case would inherit its state.
    for (const auto& c : cases) {
        Write("bad", c.bytes);
        g_lines.clear();
        EXPECT_FALSE(mesh_->Load("bad", c.ipd)) << c.what;
        std::vector<std::string> errors;
        for (const auto& m : Messages())
            if (m.rfind("ERROR", 0) == 0) errors.push_back(m);
        EXPECT_EQ(errors, c.errors) << c.what;
        EXPECT_EQ(LiveBuffers(), 0u) << c.what;
        EXPECT_TRUE(mesh_->LoadedIpds().empty()) << c.what;
        EXPECT_EQ(mesh_->Version(), -1) << c.what;
    }
}

// A file that cannot be opened leaves the earlier mesh loaded, named and answering queries.
TEST_F(MeshTest, MissingFileKeepsWhatWasLoaded) {
    Write("series", Version1(kFirst, kStep, SeriesBlocks()));
    ASSERT_TRUE(mesh_->Load("series", 61.0f));
    g_lines.clear();
    EXPECT_FALSE(mesh_->Load("missing", 61.0f));
    EXPECT_EQ(Messages(), std::vector<std::string>{"ERROR Could not open distortion mesh " + PathOf("missing") + "."});
    EXPECT_EQ(mesh_->Name(), "series");
    EXPECT_EQ(mesh_->GetMeshForIpd(61.0f).vertexCount, VerticesOfIpd(61.0f));
}

}  // namespace
}  // namespace qarnix::testing
