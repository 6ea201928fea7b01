// The distortion passes drawn on llvmpipe against the CPU reference, pixel by pixel: every
// arrangement, layout and image kind, the flip, the fade, overlays and UV factors, and the
// edge cases of the pixel stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rendering/compositor/distortion_constants.h"
#include "rendering/compositor/distortion_draw.h"
#include "tests/compositor/compositor_fixture.h"

namespace qarnix::testing {
namespace {

using framework::kInvalidId;

constexpr double kTolerance = 2.0;

struct PassCase {
    const char* name;
    bool oneSurface;
    bool dual;
    bool panorama;
    bool flipY;
    float fade;
    bool overlays;
    float uvFactor;  // both directions
    uint32_t eye;    // two displays: which eye
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

// The images, overlays and constants one case is drawn from.
class PassInputs {
public:
    explicit PassInputs(const PassCase& c) : case_(c) {
        SharedGl& gl = Gl();
        parameters_ = c.dual ? kDualProjectionDefaults : kSingleProjectionDefaults;
        if (c.dual) {
            // Planes that overlap, the front one's temporal border 20° from the lens axis: the
            // rim where the front plane loses a channel is wide there and lies on the side plane.
            parameters_.frontYaw = 0.34906585f;  // 20°
            parameters_.sideYaw = 1.1780972f;    // 67.5°
        }
        MakeProjectionQuads(parameters_, quads_);
        for (uint32_t view = 0; view < kMaxViews; ++view) {
            // Images stored top row first when the client flips: the same pictures either way.
            const CpuImage picture = GridImage(kEyeWidth, kEyeHeight, view);
            images_[view] = c.flipY ? Flipped(picture) : picture;
            imageIds_[view] = UploadTexture(images_[view]);
            overlays_[view] = OverlayImage(view);
            overlayIds_[view] = UploadTexture(overlays_[view]);
        }
        for (uint32_t eye = 0; eye < 2; ++eye) {
            panoramas_[eye] = GridImage(256, 128, 7 + eye, 8.0);
            panoramaIds_[eye] = UploadTexture(panoramas_[eye]);
        }
        const uint32_t planes = c.dual ? 2 : 1;
        DistortionPlaneConstants constants[4];
        if (c.oneSurface) {
            EyeConstants(quads_, 0, planes, constants);
            EyeConstants(quads_, 1, planes, constants + planes);
        } else {
            EyeConstants(quads_, c.eye, planes, constants);
        }
        const size_t bytes = EyeConstantsBytes(planes) * (c.oneSurface ? 2 : 1);
        constants_ = gl.renderer->CreateUniformBuffer(bytes);
        gl.renderer->UpdateBuffer(constants_, 0, bytes, constants);
        // A quarter turn to the left: the panorama seen with the head turned.
        const float turn[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
        inverseView_ = gl.renderer->CreateUniformBuffer(sizeof turn);
        gl.renderer->UpdateBuffer(inverseView_, 0, sizeof turn, turn);
    }
    ~PassInputs() {
        SharedGl& gl = Gl();
        for (uint32_t id : imageIds_) gl.renderer->RemoveTexture(id);
        for (uint32_t id : overlayIds_) gl.renderer->RemoveTexture(id);
        for (uint32_t id : panoramaIds_) gl.renderer->RemoveTexture(id);
        gl.renderer->RemoveUniformBuffer(constants_);
        gl.renderer->RemoveUniformBuffer(inverseView_);
    }

    DistortionDraw Draw(uint32_t target) const {
        DistortionDraw draw;
        draw.variant = {case_.oneSurface, case_.dual, case_.panorama, case_.overlays};
        draw.target = target;
        draw.mesh = Gl().buffers;
        draw.eye = case_.eye;
        for (uint32_t view = 0; view < kMaxViews; ++view) {
            PlaneTextures& plane = view < 2 ? draw.eyes[view % 2].front : draw.eyes[view % 2].side;
            plane.image = imageIds_[view];
            plane.overlay = overlayIds_[view];
            plane.uvFactors[0] = plane.uvFactors[1] = case_.uvFactor;
        }
        draw.panorama[0] = panoramaIds_[0];
        draw.panorama[1] = panoramaIds_[1];
        draw.flipY = case_.flipY ? 1.0f : 0.0f;
        draw.fadeMultiplier = case_.fade;
        draw.constants.buffer = constants_;
        draw.inverseView.buffer = inverseView_;
        return draw;
    }

    ReferenceSetup Reference(uint32_t width, uint32_t height) const {
        ReferenceSetup setup;
        setup.vertices = &Gl().vertices;
        setup.indices = &Gl().indices;
        setup.width = width;
        setup.height = height;
        setup.oneSurface = case_.oneSurface;
        setup.dual = case_.dual;
        setup.eye = case_.eye;
        for (uint32_t view = 0; view < kMaxViews; ++view) {
            ReferencePlane& plane = setup.eyes[view % 2].planes[view / 2];
            plane.quad = &quads_[view];
            plane.image = case_.panorama ? nullptr : &images_[view];
            plane.overlay = case_.overlays ? &overlays_[view] : nullptr;
            plane.uvFactors[0] = plane.uvFactors[1] = case_.uvFactor;
        }
        setup.panorama = case_.panorama;
        setup.panoramaImages[0] = &panoramas_[0];
        setup.panoramaImages[1] = &panoramas_[1];
        const double turn[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};  // the uploaded matrix, row by row
        std::copy(turn, turn + 9, setup.inverseView);
        setup.flipY = case_.flipY;
        setup.fadeMultiplier = case_.fade;
        return setup;
    }

private:
    // Half-transparent soft bands of a colour per view, transparent elsewhere.
    static CpuImage OverlayImage(uint32_t view) {
        CpuImage image = UniformImage(kEyeWidth, kEyeHeight, 0, 0, 0, 0);
        for (uint32_t y = 0; y < kEyeHeight; ++y)
            for (uint32_t x = 0; x < kEyeWidth; ++x) {
                uint8_t* texel = &image.texels[(size_t(y) * kEyeWidth + x) * 4];
                // Soft bands: alpha rises and falls over 16 texels (8-bit filtering of steeper
                // ramps is less precise than the tolerance).
                const double band = std::min(1.0, std::max(0.0, 1.5 - std::fabs(double((y + 8 * view) % 64) - 32.0) / 16.0));
                texel[0] = uint8_t(180 - 30 * view);
                texel[1] = 110;
                texel[2] = uint8_t(70 + 30 * view);
                texel[3] = uint8_t(std::lround(112.0 * band * (x < kEyeWidth / 2 ? 1.0 : 0.6)));
            }
        return image;
    }

    PassCase case_;
    RenderParameters parameters_{};
    ProjectionQuad quads_[kMaxViews]{};
    CpuImage images_[kMaxViews], overlays_[kMaxViews], panoramas_[2];
    uint32_t imageIds_[kMaxViews]{}, overlayIds_[kMaxViews]{}, panoramaIds_[2]{};
    uint32_t constants_ = kInvalidId, inverseView_ = kInvalidId;
};

class DistortionPassTest : public ::testing::TestWithParam<PassCase> {
protected:
    void SetUp() override {
        ASSERT_NE(Gl().renderer, nullptr);
        ASSERT_GT(Gl().buffers.indexCount, 0u) << "the SDK's rev1 mesh did not load";
    }
};

TEST_P(DistortionPassTest, MatchesTheReference) {
    const PassCase& c = GetParam();
    const uint32_t width = c.oneSurface ? 2 * kPanelWidth : kPanelWidth;
    PassInputs inputs(c);
    const uint32_t target = MakeTarget(width, kPanelHeight);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    Gl().renderer->ClearRenderTarget(target, grey);
    ASSERT_TRUE(DrawDistortion(*Gl().renderer, *Gl().programs, inputs.Draw(target)));
    const auto surface = ReadStorage(target, width, kPanelHeight);
    Gl().renderer->RemoveTexture(target);

    const auto reference = RenderReference(inputs.Reference(width, kPanelHeight));
    const size_t compared = ExpectMatchesReference(surface, reference, width, kTolerance, c.name);
    EXPECT_GT(compared, reference.size() / 2) << "most of the surface is away from the planes' borders";

    // The channels refract differently (the red rays of this lens bend most), which leaves a
    // rim where some channel's ray misses the front plane and another's meets it: black with
    // one plane, the side plane's image with two.
    size_t rim = 0, rimBlack = 0, rimMatching = 0, rimOnSide = 0, rimOnSideMatching = 0;
    constexpr double kClear = 0.05;  // texels from the border: the coverage decision is exact there
    for (size_t i = 0; i < reference.size(); ++i) {
        const ReferencePixel& p = reference[i];
        const double lowest = std::min({p.frontMargin[0], p.frontMargin[1], p.frontMargin[2]});
        const double highest = std::max({p.frontMargin[0], p.frontMargin[1], p.frontMargin[2]});
        if (!p.drawn || !(lowest < -kClear && highest > kClear)) continue;
        ++rim;
        rimBlack += surface[i * 4] == 0 && surface[i * 4 + 1] == 0 && surface[i * 4 + 2] == 0;
        bool matching = true;
        for (int ch = 0; ch < 4; ++ch) matching = matching && std::fabs(surface[i * 4 + ch] - p.rgba[ch]) <= kTolerance;
        rimMatching += matching;
        if (p.sideMargin > 1.0) {  // away from the side plane's border
            ++rimOnSide;
            rimOnSideMatching += matching && !(surface[i * 4] == 0 && surface[i * 4 + 1] == 0 && surface[i * 4 + 2] == 0);
        }
    }
    if (!c.panorama && c.fade > 0.0f && !c.oneSurface) {
        EXPECT_GT(rim, 0u);
        if (c.dual) {
            EXPECT_GT(rimOnSide, 0u);
            EXPECT_EQ(rimOnSideMatching, rimOnSide);
        } else {
            EXPECT_EQ(rimBlack, rim);
            EXPECT_EQ(rimMatching, rim);
        }
    }
    if (c.fade == 0.0f) {
        for (size_t i = 0; i < reference.size(); ++i) {
            if (!reference[i].drawn) continue;
            ASSERT_EQ(surface[i * 4] | surface[i * 4 + 1] | surface[i * 4 + 2] | surface[i * 4 + 3], 0) << "pixel " << i;
        }
    }
}

// A frame without side-plane images (an application with views for the front planes only): the
// front plane is drawn alone over all it covers, at full brightness where the side plane would
// have overlapped it, never averaged with a blank side plane.
TEST(DistortionPass, WithoutSideImagesTheFrontPlaneIsDrawnAlone) {
    ASSERT_NE(Gl().renderer, nullptr);
    ASSERT_GT(Gl().buffers.indexCount, 0u) << "the SDK's rev1 mesh did not load";
    for (uint32_t eye = 0; eye < 2; ++eye) {
        const PassCase c{eye == 0 ? "DD_dual_no_side_left" : "DD_dual_no_side_right", false, true, false, false, 1.0f,
                         false, 1.0f, eye};
        PassInputs inputs(c);
        const uint32_t target = MakeTarget(kPanelWidth, kPanelHeight);
        DistortionDraw draw = inputs.Draw(target);
        draw.sideImages = false;
        ASSERT_TRUE(DrawDistortion(*Gl().renderer, *Gl().programs, draw));
        const auto surface = ReadStorage(target, kPanelWidth, kPanelHeight);
        Gl().renderer->RemoveTexture(target);
        ReferenceSetup setup = inputs.Reference(kPanelWidth, kPanelHeight);
        setup.dual = false;  // the front plane alone
        const auto reference = RenderReference(setup);
        const size_t compared = ExpectMatchesReference(surface, reference, kPanelWidth, kTolerance, c.name);
        EXPECT_GT(compared, reference.size() / 4) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, DistortionPassTest,
    ::testing::Values(PassCase{"DD_single_left", false, false, false, false, 1.0f, false, 1.0f, 0},
                      PassCase{"DD_single_right_flipped", false, false, false, true, 1.0f, false, 1.0f, 1},
                      PassCase{"DD_dual_overlays_uv", false, true, false, false, 1.0f, true, 0.75f, 0},
                      PassCase{"DD_dual_right_faded", false, true, false, false, 0.6f, true, 1.0f, 1},
                      PassCase{"DD_single_fade_zero", false, false, false, false, 0.0f, false, 1.0f, 0},
                      PassCase{"TD_single_overlays", true, false, false, false, 1.0f, true, 1.0f, 0},
                      PassCase{"TD_dual_flipped", true, true, false, true, 1.0f, false, 0.875f, 0},
                      PassCase{"DD_panorama_single", false, false, true, false, 1.0f, true, 1.0f, 1},
                      PassCase{"DD_panorama_dual", false, true, true, true, 0.8f, false, 1.0f, 0},
                      PassCase{"TD_panorama_dual", true, true, true, false, 1.0f, true, 1.0f, 0}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qarnix::testing
