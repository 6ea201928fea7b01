// The renderer on llvmpipe: draws into render targets and checks every pixel read back.
#include <cstring>

#include "tests/framework/renderer_fixture.h"

namespace qarnix::framework::testing {
namespace {

// Each check below splits a side into halves or quarters (4, 2, 6 pixels), which come out whole
// only because 8 divides evenly by 4.
constexpr uint32_t kSize = 8;  // pixels per side of the test targets
// Byte colours for readback: a float channel of 1 in a clear or shader reads back as 255 and 0 as
// 0, so these match the float colours used in the draws.
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
// What every pixel of target_ holds after SetUp's clear; checks expect it wherever a draw must not
// reach.
const Rgba kClear{0, 0, 0, 0};
const float kClearColor[4] = {0, 0, 0, 0};

// Each entry is a name, a component count and a byte offset; Color starts at 8 because the two
// 4-byte position floats come first in each ColorVertex initializer below (x, y, then r, g, b).
const VertexAttribute kColorLayout[] = {{"Position", 2, 0}, {"Color", 3, 8}};

// Gives each test a fresh kSize-square target, cleared to transparent black and bound, so draws
// land in target_ and CheckPixels can read it back.
class DrawTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        target_ = MakeTarget(kSize, kSize);
        ASSERT_NE(target_, kInvalidId);
        // The clear comes before binding and must succeed: the checks depend on every undrawn
        // pixel being exactly kClear, and an ASSERT here ends the test before its body runs.
        ASSERT_TRUE(renderer_->ClearRenderTarget(target_, kClearColor));
        ASSERT_TRUE(renderer_->BindRenderTarget(target_));
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT can only return from a void function;
    // a failure is recorded and the bad id is still returned.
    uint32_t ColorShader() {
        uint32_t shader = renderer_->CreateShader(kColorVertexShader, kColorFragmentShader);
        EXPECT_NE(shader, kInvalidId);
        EXPECT_TRUE(renderer_->SetShader(shader));
        return shader;
    }
    // Builds a new layout with two attributes and a stride of one ColorVertex on each call;
    // SetVertexBuffer takes it together with the buffer.
    uint32_t ColorLayout() { return renderer_->CreateVertexLayout(kColorLayout, 2, sizeof(ColorVertex)); }

    // Compares every pixel with the expectation (x, y from the top-left corner).
    template <typename Expect>
    void CheckPixels(Expect expect) {
        // Read gives rows top-first, so pixel (x, y) is at y * 8 + x; for example, (3, 1) is
        // element 11.
        auto pixels = Read(target_, kSize, kSize);
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x)
                ASSERT_EQ(Hex(pixels[y * kSize + x]), Hex(expect(x, y))) << "pixel " << x << "," << y;
    }
    uint32_t target_ = kInvalidId;
};

// Two targets are cleared in turn, showing that a clear reaches only the target it names.
TEST_F(DrawTest, ClearFillsEveryPixelAndLeavesOtherTargetsAlone) {
    const uint32_t other = MakeTarget(kSize, kSize);
    const float green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    ASSERT_TRUE(renderer_->ClearRenderTarget(target_, green));
    ASSERT_TRUE(renderer_->ClearRenderTarget(other, blue));
    CheckPixels([](uint32_t, uint32_t) { return kGreen; });
    auto pixels = Read(other, kSize, kSize);
    for (const auto& p : pixels) ASSERT_EQ(Hex(p), Hex(kBlue));
}

// The quad spans clip x from -1 to 0, which maps to pixel columns 0 to 3 of 8; all four corners
// are red, so the interpolated colour stays pure red.
TEST_F(DrawTest, IndexedDrawFillsTheLeftHalfWithInterpolatedCorners) {
    ColorShader();
    const ColorVertex quad[] = {{-1, -1, 1, 0, 0}, {0, -1, 1, 0, 0}, {0, 1, 1, 0, 0}, {-1, 1, 1, 0, 0}};
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal, so the quad is covered with no gap.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    const uint32_t vb = renderer_->CreateVertexBuffer(sizeof quad, BufferUsage::Static, quad);
    // Six indices of 2 bytes each, matching the uint16_t array; the later DrawIndexed(6, 1) would
    // need a seventh index.
    const uint32_t ib = renderer_->CreateIndexBuffer(6, 2, BufferUsage::Static, indices);
    ASSERT_TRUE(renderer_->SetVertexBuffer(vb, ColorLayout()));
    ASSERT_TRUE(renderer_->SetIndexBuffer(ib));
    ASSERT_TRUE(renderer_->DrawIndexed(6));
    // Columns 0 to 3 are red and columns 4 to 7 stay clear.
    CheckPixels([](uint32_t x, uint32_t) { return x < kSize / 2 ? kRed : kClear; });
    // An index range past the buffer is refused rather than read.
    EXPECT_FALSE(renderer_->DrawIndexed(6, 1));
}

// The quad covers clip x from -1 to -0.5, which is pixels 0 and 1. Each instance moves it right by
// 0.5 clip units, a quarter of the 2-unit width or 2 pixels, so three instances fill x 0 to 5,
// that is x < 6.
TEST_F(DrawTest, InstancedDrawRepeatsTheQuadPerInstance) {
    const uint32_t shader = ColorShader();
    // One quarter-width column, stepped right by a quarter of the target per instance.
    const ColorVertex quad[] = {{-1, -1, 0, 0, 1}, {-0.5f, -1, 0, 0, 1}, {-0.5f, 1, 0, 0, 1}, {-1, 1, 0, 0, 1}};
    // 32-bit indices, paired with the element size of 4 passed to CreateIndexBuffer below.
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    const float step[2] = {0.5f, 0.0f};
    ASSERT_TRUE(renderer_->SetConstant(shader, "InstanceStep", step, 2));
    ASSERT_TRUE(renderer_->SetVertexBuffer(renderer_->CreateVertexBuffer(sizeof quad, BufferUsage::Static, quad),
                                           ColorLayout()));
    ASSERT_TRUE(renderer_->SetIndexBuffer(renderer_->CreateIndexBuffer(6, 4, BufferUsage::Static, indices)));
    // Six indices from index 0, drawn as three instances.
    ASSERT_TRUE(renderer_->DrawIndexed(6, 0, 3));
    CheckPixels([](uint32_t x, uint32_t) { return x < kSize * 3 / 4 ? kBlue : kClear; });
}

// The full-screen vertex shader with Draw(3) and no vertex buffer covers the whole target with one
// triangle.
TEST_F(DrawTest, VertexIdTriangleCoversTheTargetWithAConstantColour) {
    const uint32_t shader = renderer_->CreateShader(kFullScreenVertexShader, R"(#version 450 core
        uniform vec4 FrontColor;
        uniform float FadeMultiplier;
        out vec4 result;
        void main() { result = FrontColor * FadeMultiplier; })");
    ASSERT_NE(shader, kInvalidId);
    // A fade of 1 leaves FrontColor unchanged, so the result is pure green.
    const float color[4] = {0, 1, 0, 1}, fade = 1.0f;
    ASSERT_TRUE(renderer_->SetConstant(shader, "FrontColor", color, 4));
    ASSERT_TRUE(renderer_->SetConstant(shader, "FadeMultiplier", &fade, 1));
    // FrontColor is a vec4, so setting three floats is refused rather than filled in partly.
    EXPECT_FALSE(renderer_->SetConstant(shader, "FrontColor", color, 3));  // wrong size
    EXPECT_FALSE(renderer_->SetConstant(shader, "NoSuchName", color, 4));
    ASSERT_TRUE(renderer_->SetShader(shader));
    // Passing no buffer and no layout is accepted; the draw then needs no vertex data.
    ASSERT_TRUE(renderer_->SetVertexBuffer(kInvalidId, kInvalidId));
    ASSERT_TRUE(renderer_->Draw(3));
    CheckPixels([](uint32_t, uint32_t) { return kGreen; });
}

TEST_F(DrawTest, TextureIsSampledThroughNamedBindingsWithItsFirstRowAtTheBottom) {
    // 2×2 texture: stored row 0 red, green; row 1 blue, white.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // Only the size is set; the byte texels match RGBA with 4 bytes per texel.
    TextureDesc desc;
    desc.width = desc.height = 2;
    const uint32_t texture = renderer_->CreateTexture(desc, texels);
    SamplerDesc nearest;
    nearest.filter = Filter::Nearest;
    const uint32_t sampler = renderer_->CreateSampler(nearest);
    // OverlayFront is sampled but multiplied by 0.0, so it adds nothing to the result while still
    // being a sampler the shader uses.
    const uint32_t shader = renderer_->CreateShader(kFullScreenVertexShader, R"(#version 450 core
        in vec2 uv;
        uniform sampler2D FrontColor;
        uniform sampler2D OverlayFront;
        out vec4 result;
        void main() { result = texture(FrontColor, uv) + texture(OverlayFront, uv) * 0.0; })");
    ASSERT_NE(shader, kInvalidId);
    ASSERT_TRUE(renderer_->SetTexture(shader, "FrontColor", texture));
    // An id that was never created is refused, and so is a sampler name the shader does not
    // declare.
    EXPECT_FALSE(renderer_->SetTexture(shader, "FrontColor", 12345));
    EXPECT_FALSE(renderer_->SetTexture(shader, "SideColor", texture));
    // Not a sampler of the shader: applies to all of its textures.
    ASSERT_TRUE(renderer_->SetSampler(shader, "TextureSampler", sampler));
    ASSERT_TRUE(renderer_->SetShader(shader));
    ASSERT_TRUE(renderer_->Draw(3));
    // With nearest filtering, each texel covers a 4×4 quadrant. Stored row 0 shows at the bottom
    // of the picture and row 1 at the top, so pixel (0, 0) is blue and pixel (7, 7) is green.
    CheckPixels([](uint32_t x, uint32_t y) {
        const bool left = x < kSize / 2, top = y < kSize / 2;
        return top ? (left ? kBlue : kWhite) : (left ? kRed : kGreen);
    });
}

TEST_F(DrawTest, PersistentlyMappedBufferChangesReachTheNextDraw) {
    const uint32_t shader = renderer_->CreateShader(kFullScreenVertexShader, R"(#version 450 core
        layout(std140) uniform LateLatch { vec4 tint; };
        out vec4 result;
        void main() { result = tint; })");
    ASSERT_NE(shader, kInvalidId);
    // Both ranges used below start on multiples of this alignment: offset 0 and offset alignment.
    const size_t alignment = renderer_->UniformBufferAlignment();
    const uint32_t buffer = renderer_->CreateUniformBuffer(alignment * 2);
    auto* mapped = static_cast<unsigned char*>(renderer_->MappedUniformBuffer(buffer));
    ASSERT_NE(mapped, nullptr);
    // Binds the first 16 bytes, one std140 vec4, as the LateLatch block.
    ASSERT_TRUE(renderer_->SetUniformBuffer(shader, "LateLatch", buffer, 0, 16));
    EXPECT_FALSE(renderer_->SetUniformBuffer(shader, "Missing", buffer));
    ASSERT_TRUE(renderer_->SetShader(shader));

    const uint32_t second = MakeTarget(kSize, kSize);
    struct Step {
        uint32_t target;
        float tint[4];
        Rgba expected;
    } steps[] = {{target_, {1, 0, 0, 1}, kRed}, {second, {0, 0, 1, 1}, kBlue}};
    for (const Step& step : steps) {
        // Nothing tells the renderer about this write; the draw must still see it.
        std::memcpy(mapped, step.tint, sizeof step.tint);  // no renderer call: the mapping is written directly
        ASSERT_TRUE(renderer_->BindRenderTarget(step.target));
        ASSERT_TRUE(renderer_->Draw(3));
        // Waits for the draw before the next pass overwrites the same 16 bytes; otherwise the
        // first target could pick up the second tint.
        renderer_->Finish();
    }
    for (const Step& step : steps)
        for (const auto& p : Read(step.target, kSize, kSize)) ASSERT_EQ(Hex(p), Hex(step.expected));
    // A second range of the same buffer, bound at an aligned offset.
    const float green[4] = {0, 1, 0, 1};
    // Writes the second range through the renderer, leaving the first range's blue tint in place.
    ASSERT_TRUE(renderer_->UpdateBuffer(buffer, alignment, sizeof green, green));
    ASSERT_TRUE(renderer_->SetUniformBuffer(shader, "LateLatch", buffer, alignment, 16));
    ASSERT_TRUE(renderer_->BindRenderTarget(target_));
    ASSERT_TRUE(renderer_->Draw(3));
    CheckPixels([](uint32_t, uint32_t) { return kGreen; });
}

TEST_F(DrawTest, ReadBackRowOrderAndScissoredDraw) {
    const uint32_t shader = renderer_->CreateShader(kFullScreenVertexShader, R"(#version 450 core
        out vec4 result;
        void main() { result = vec4(1.0); })");
    ASSERT_TRUE(renderer_->SetShader(shader));
    // Window rows 6 and 7 are the top two rows of the picture.
    renderer_->SetScissor(true, 0, kSize - 2, kSize, 2);
    ASSERT_TRUE(renderer_->Draw(3));
    renderer_->SetScissor(false);
    CheckPixels([](uint32_t, uint32_t y) { return y < 2 ? kWhite : kClear; });
    std::vector<Rgba> stored(kSize * kSize);
    // Storage order is bottom row first: stored[0] is the bottom-left pixel (clear), and
    // stored[56], the start of the last stored row, is top-left (white).
    ASSERT_TRUE(renderer_->ReadTexture(target_, stored.data(), stored.size() * 4, RowOrder::Storage));
    EXPECT_EQ(Hex(stored[0]), Hex(kClear));
    EXPECT_EQ(Hex(stored[(kSize - 1) * kSize]), Hex(kWhite));
    // The target needs 8 * 8 * 4 = 256 bytes; a buffer of 255 is refused instead of being filled
    // in part.
    EXPECT_FALSE(renderer_->ReadTexture(target_, stored.data(), stored.size() * 4 - 1, RowOrder::Storage));
}

TEST_F(DrawTest, CopyTextureMovesARegionAndRefusesOneThatDoesNotFit) {
    const uint32_t source = MakeTarget(4, 4);
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_TRUE(renderer_->ClearRenderTarget(source, blue));
    TextureDesc srgb;
    srgb.width = srgb.height = 4;
    srgb.format = TextureFormat::RGBA8_sRGB;
    const uint32_t encoded = renderer_->CreateTexture(srgb);
    // Storage rows 0 and 1 of the target are the bottom two rows of the picture.
    const TextureRegion region{1, 1, 2, 2};
    // Copies the 2×2 region at (1, 1) of the blue source to storage x 6, y 0. That is the
    // bottom-right corner of the picture, x and y 6 to 7.
    ASSERT_TRUE(renderer_->CopyTexture(source, target_, &region, kSize - 2, 0));
    // A copy into an sRGB texture of the same size is allowed.
    EXPECT_TRUE(renderer_->CopyTexture(source, encoded));
    CheckPixels([](uint32_t x, uint32_t y) { return x >= kSize - 2 && y >= kSize - 2 ? kBlue : kClear; });
    // Starting at x 2, a width of 3 ends at 5, past the 4-wide source.
    const TextureRegion tooWide{2, 0, 3, 1};
    EXPECT_FALSE(renderer_->CopyTexture(source, target_, &tooWide));
    // At destination x 7, the 2-wide region would end at 9, past the 8-wide target.
    EXPECT_FALSE(renderer_->CopyTexture(source, target_, &region, kSize - 1, 0));
    TextureDesc floats;
    floats.width = floats.height = 4;
    floats.format = TextureFormat::RGBA32F;
    // The sizes match, but a 32-bit float destination is still refused.
    EXPECT_FALSE(renderer_->CopyTexture(source, renderer_->CreateTexture(floats)));
}

TEST_F(DrawTest, DepthTestKeepsTheNearerOfTwoDraws) {
    const uint32_t target = MakeTarget(kSize, kSize, true);
    const float clear[4] = {0, 0, 0, 0};
    // The depth buffer is cleared to 0.5 along with the colour.
    ASSERT_TRUE(renderer_->ClearRenderTarget(target, clear, 0.5f));
    ASSERT_TRUE(renderer_->BindRenderTarget(target));
    const uint32_t shader = renderer_->CreateShader(kFullScreenVertexShader, R"(#version 450 core
        uniform vec4 FrontColor;
        uniform float Depth;
        out vec4 result;
        void main() { result = FrontColor; gl_FragDepth = Depth; })");
    ASSERT_TRUE(renderer_->SetShader(shader));
    renderer_->SetDepthTest(true, true);
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1}, behind = 0.75f, front = 0.25f;
    // Red is drawn first at depth 0.25, nearer than the clear's 0.5. Blue follows at 0.75, behind
    // both, so every pixel stays red.
    for (auto [color, depth] : {std::pair{red, front}, std::pair{blue, behind}}) {
        renderer_->SetConstant(shader, "FrontColor", color, 4);
        renderer_->SetConstant(shader, "Depth", &depth, 1);
        ASSERT_TRUE(renderer_->Draw(3));
    }
    renderer_->SetDepthTest(false, false);
    for (const auto& p : Read(target, kSize, kSize)) ASSERT_EQ(Hex(p), Hex(kRed));
}

TEST_F(RendererTest, ResourceIdsAreCheckedAndAllOnesMeansFailure) {
    // A default TextureDesc has zero size, so creation fails with kInvalidId.
    TextureDesc bad;  // zero size
    EXPECT_EQ(renderer_->CreateTexture(bad), kInvalidId);
    EXPECT_EQ(renderer_->CreateVertexBuffer(0, BufferUsage::Static, nullptr), kInvalidId);
    // An element size of 3, unlike the 2 and 4 used elsewhere, is refused.
    EXPECT_EQ(renderer_->CreateIndexBuffer(3, 3, BufferUsage::Static, nullptr), kInvalidId);
    // The check below reads the last report, so this failing compile must be the most recent call
    // that reports.
    EXPECT_EQ(renderer_->CreateShader("not glsl", "not glsl"), kInvalidId);
    ASSERT_FALSE(collector_.reports.empty());
    EXPECT_EQ(collector_.reports.back().first, ReportLevel_Error);
    EXPECT_NE(collector_.reports.back().second.find("Could not compile vertex shader"), std::string::npos);

    const uint32_t target = MakeTarget(4, 4);
    // Resizing a 4×4 target to 16×2 keeps the id valid; the size query and the clear below use the
    // new shape.
    ASSERT_TRUE(renderer_->ResizeTexture(target, 16, 2));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(renderer_->GetTextureSize(target, &width, &height));
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 2u);
    const float white[4] = {1, 1, 1, 1};
    EXPECT_TRUE(renderer_->ClearRenderTarget(target, white));
    EXPECT_NE(renderer_->NativeTexture(target), 0u);
    // Once removed, the id is refused both for binding and for size queries.
    renderer_->RemoveTexture(target);
    EXPECT_FALSE(renderer_->BindRenderTarget(target));
    EXPECT_FALSE(renderer_->GetTextureSize(target, &width, &height));
    // A vertex buffer id is not an index buffer id.
    const uint16_t data[3] = {0, 1, 2};
    const uint32_t vb = renderer_->CreateVertexBuffer(sizeof data, BufferUsage::Static, data);
    // A vertex buffer id is refused as an index buffer, and removing it as an index buffer does
    // not change that.
    EXPECT_FALSE(renderer_->SetIndexBuffer(vb));
    renderer_->RemoveIndexBuffer(vb);
    EXPECT_FALSE(renderer_->SetIndexBuffer(vb));
    renderer_->RemoveVertexBuffer(vb);
    EXPECT_FALSE(renderer_->SetVertexBuffer(vb, kInvalidId));
}

TEST_F(RendererTest, TimestampQueriesByNameFollowSubmissionOrder) {
    uint64_t ticks = 0;
    // A name that has not been recorded, before any timing frame, fails rather than returning a
    // value.
    EXPECT_FALSE(renderer_->GetTimestamp("DISTORTION_BEGIN", &ticks, true));
    renderer_->BeginTimingFrame();
    ASSERT_TRUE(renderer_->RecordTimestamp("DISTORTION_BEGIN"));
    const uint32_t target = MakeTarget(64, 64);
    const float white[4] = {1, 1, 1, 1};
    // Gives the GPU work between the two stamps, so their order can be checked.
    renderer_->ClearRenderTarget(target, white);
    ASSERT_TRUE(renderer_->RecordTimestamp("DISTORTION_END"));
    uint64_t begin = 0, end = 0;
    ASSERT_TRUE(renderer_->GetTimestamp("DISTORTION_BEGIN", &begin, true));
    ASSERT_TRUE(renderer_->GetTimestamp("DISTORTION_END", &end, true));
    EXPECT_GT(begin, 0u);
    EXPECT_GE(end, begin);
    // A frequency of 10^9 ticks per second means the stamps are in nanoseconds.
    EXPECT_EQ(renderer_->GpuFrequency(), 1'000'000'000u);
}

}  // namespace
}  // namespace qarnix::framework::testing
