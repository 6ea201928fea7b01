// The extended compositors (drawn in RunFrame on the calling thread) on plain render targets:
// the layouts' sizes, eye tables and quads, frames matching the reference, the overlay
// hand-off, and the previews.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "rendering/compositor/dd_dual_proj_compositor_extended.h"
#include "rendering/compositor/dd_single_proj_compositor_extended.h"
#include "rendering/compositor/td_dual_proj_compositor_extended.h"
#include "rendering/compositor/td_single_proj_compositor_extended.h"
#include "rendering/compositor/vr_overlay_layer.h"
#include "tests/compositor/compositor_fixture.h"

namespace qarnix::testing {
namespace {

struct LayoutCase {
    const char* name;
    bool dual;
    bool oneSurface;
    uint32_t frontWidth, frontHeight, sideWidth, sideHeight;  // for the 1440 × 2560 panels
    float frontYaw, sideYaw;
};

std::unique_ptr<VRRenderingCompositor> MakeExtended(const LayoutCase& c, const CompositorContext& context) {
    if (c.dual) {
        if (c.oneSurface) return std::make_unique<TD_DualProjCompositorExtended>(context, 64.0f);
        return std::make_unique<DD_DualProjCompositorExtended>(context, 64.0f);
    }
    if (c.oneSurface) return std::make_unique<TD_SingleProjCompositorExtended>(context, 64.0f);
    return std::make_unique<DD_SingleProjCompositorExtended>(context, 64.0f);
}

const LayoutCase kLayouts[] = {
    // Width from the panel width (dual) or height (single); height = width · tan(v/2) / tan(h/2).
    {"DD_dual", true, false, 1440, 2494, 1440, 1017, 0.05235988f, 2.0943951f},
    {"TD_dual", true, true, 1440, 2494, 1440, 1017, 0.05235988f, 2.0943951f},
    {"DD_single", false, false, 2560, 1836, 0, 0, 0.44505900f, 0.0f},
    {"TD_single", false, true, 2560, 1836, 0, 0, 0.44505900f, 0.0f},
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, WritesItsDefaultsSizesEyeTableAndQuads) {
    const LayoutCase& c = GetParam();
    LayoutRecords records;
    records.parameters = RenderParameters{};
    TargetConfiguration configuration(*Gl().renderer, kPanels, kDisplayModeExtended);
    auto compositor = MakeExtended(c, ContextFor(&configuration, records, nullptr));
    EXPECT_EQ(records.parameters.projectionPlanesPerEye, c.dual ? 2u : 1u);
    EXPECT_EQ(compositor->PlanesPerEye(), c.dual ? 2u : 1u);
    EXPECT_EQ(compositor->DrawsOneSurface(), c.oneSurface);
    const uint32_t expected[4][2] = {{c.frontWidth, c.frontHeight}, {c.frontWidth, c.frontHeight},
                                     {c.sideWidth, c.sideHeight}, {c.sideWidth, c.sideHeight}};
    for (uint32_t view = 0; view < kMaxViews; ++view) {
        uint32_t width = 1, height = 1;
        compositor->GetRecommendedRenderTargetSize(view, &width, &height);
        EXPECT_EQ(width, expected[view][0]) << "view " << view;
        EXPECT_EQ(height, expected[view][1]) << "view " << view;
        if (view >= 2 && !c.dual) continue;  // the single layout fills views 0 and 1 only
        const EyeTableEntry& eye = compositor->EyeTable(view);
        const bool left = view % 2 == 0, side = view >= 2;
        EXPECT_EQ(eye.width, expected[view][0]);
        EXPECT_FLOAT_EQ(eye.xOffset, left ? -32.0f : 32.0f);
        EXPECT_FLOAT_EQ(eye.axis[1], 1.0f);
        EXPECT_FLOAT_EQ(eye.yaw, (left ? -1.0f : 1.0f) * (side ? c.sideYaw : c.frontYaw));
        // The quad's centre lies in the direction of the yaw, at unit distance.
        const ProjectionQuad& quad = compositor->ProjectionQuads()[view];
        EXPECT_NEAR(quad.normal[0], std::sin(eye.yaw), 1e-6);
        EXPECT_NEAR(quad.normal[2], std::cos(eye.yaw), 1e-6);
        EXPECT_FLOAT_EQ(quad.distance, -1.0f);
    }
    compositor->SetIpd(70.0f);
    EXPECT_FLOAT_EQ(compositor->EyeTable(1).xOffset, 35.0f);
    records.parameters.frontYaw = 0.0f;
    compositor->UpdateProjectionQuads();
    EXPECT_NEAR(compositor->ProjectionQuads()[0].normal[0], 0.0f, 1e-6);
    compositor->ResetRenderParameters();
    EXPECT_FLOAT_EQ(records.parameters.frontYaw, c.frontYaw);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A layer that fills every overlay target with its colour, and remembers whether the targets
// were transparent when it began.
class FillLayer : public VROverlayLayer {
public:
    FillLayer(float r, float g, float b, float a) : color_{r, g, b, a} { SetEnabled(true); }
    void Draw(const OverlayDrawContext& context) override {
        ++draws;
        framework::Renderer& renderer = *Gl().renderer;
        for (uint32_t view = 0; view < context.viewCount; ++view) {
            const CpuImage before = ReadImage(context.targets[view], context.widths[view], context.heights[view]);
            clearBefore = clearBefore && std::all_of(before.texels.begin(), before.texels.end(), [](uint8_t v) { return v == 0; });
            renderer.ClearRenderTarget(context.targets[view], color_);
        }
    }
    int draws = 0;
    bool clearBefore = true;

private:
    float color_[4];
};

// Both displays of a dual compositor against the reference, with the given overlays per
// view (null: none).
void ExpectDisplaysMatch(const VRRenderingCompositor& compositor, TargetConfiguration& configuration,
                         const KnownFrames& frames, const std::vector<CpuImage>* overlays, const std::string& what) {
    for (uint32_t eye = 0; eye < 2; ++eye) {
        const ReferenceSetup setup = ReferenceFor(compositor.ProjectionQuads(), frames.images, kPanelWidth, true, false,
                                                  eye, overlays ? overlays->data() : nullptr);
        const auto surface = ReadStorage(configuration.RenderTarget(eye, 0), kPanelWidth, kPanelHeight);
        EXPECT_GT(ExpectMatchesReference(surface, RenderReference(setup), kPanelWidth, 2.0,
                                         "eye " + std::to_string(eye) + " " + what),
                  size_t(kPanelWidth) * kPanelHeight / 2);
    }
}

TEST(ExtendedCompositorTest, FramesMatchTheReferenceWithTheLayersOverlays) {
    LogLines log;
    CountingProfiler profiler;
    LayoutRecords records;
    TargetConfiguration configuration(*Gl().renderer, kPanels, kDisplayModeExtended);
    // Small panels keep the overlay targets small: the recommended sizes follow the panels.
    DD_DualProjCompositorExtended compositor(ContextFor(&configuration, records, &profiler, {160, 256, 60}), 63.5f);
    KnownFrames frames(records.parameters, kEyeWidth, kEyeHeight);
    HandOver(compositor, &frames.frames, &Gl().buffers);

    // No layer yet: nothing drawn into the overlays, two presents per frame.
    compositor.RunFrame();
    EXPECT_EQ(configuration.presents, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(profiler.ended.load(), 1);

    FillLayer first(1.0f, 0.0f, 0.0f, 0.5f), second(0.2f, 0.4f, 1.0f, 0.25f);
    compositor.SetOverlayLayers({&first, &second});
    compositor.RunFrame();
    compositor.RunFrame();
    EXPECT_EQ(first.draws, 2);
    EXPECT_EQ(second.draws, 2);
    EXPECT_TRUE(first.clearBefore) << "the targets are cleared before the layers draw";
    EXPECT_FALSE(second.clearBefore) << "the layers draw in order, the second over the first";

    // The displays against the reference with the overlays the layers left.
    std::vector<CpuImage> overlays;
    for (uint32_t view = 0; view < kMaxViews; ++view) {
        uint32_t w = 0, h = 0;
        compositor.GetRecommendedRenderTargetSize(view, &w, &h);
        overlays.push_back(ReadImage(compositor.OverlayTarget(view), w, h));
    }
    ExpectDisplaysMatch(compositor, configuration, frames, &overlays, "with the layers");

    // Disabled layers are not asked to draw, and what they drew leaves the displays.
    first.SetEnabled(false);
    second.SetEnabled(false);
    compositor.RunFrame();
    EXPECT_EQ(first.draws, 2);
    for (uint32_t view = 0; view < kMaxViews; ++view) {
        uint32_t w = 0, h = 0;
        compositor.GetRecommendedRenderTargetSize(view, &w, &h);
        const CpuImage overlay = ReadImage(compositor.OverlayTarget(view), w, h);
        EXPECT_TRUE(std::all_of(overlay.texels.begin(), overlay.texels.end(), [](uint8_t v) { return v == 0; }))
            << "view " << view;
    }
    ExpectDisplaysMatch(compositor, configuration, frames, nullptr, "without layers");
}

TEST(ExtendedCompositorTest, PreviewsShowTheFrontImages) {
    LayoutRecords records;
    TargetConfiguration configuration(*Gl().renderer, kPanels, kDisplayModeExtended);
    DD_SingleProjCompositorExtended compositor(ContextFor(&configuration, records, nullptr), 63.5f);
    KnownFrames frames(records.parameters, kEyeWidth, kEyeHeight);
    HandOver(compositor, &frames.frames, nullptr);
    const uint32_t target = MakeTarget(2 * kEyeWidth, kEyeHeight);
    EXPECT_FALSE(compositor.DrawView(kDrawViewLeftImage, target)) << "no frame drawn yet";
    HandOver(compositor, &frames.frames, &Gl().buffers);
    compositor.RunFrame();
    struct Case {
        uint32_t source;
        const CpuImage* left;   // shown in the left half (or the whole target)
        const CpuImage* right;  // in the right half; null: one image over the whole target
    };
    for (const Case& c : {Case{kDrawViewLeftImage, &frames.images[0], nullptr},
                          Case{kDrawViewRightImage, &frames.images[1], nullptr},
                          Case{kDrawViewSideBySide, &frames.images[0], &frames.images[1]}}) {
        ASSERT_TRUE(compositor.DrawView(c.source, target));
        const CpuImage shown = ReadImage(target, 2 * kEyeWidth, kEyeHeight);
        // Texel centres of the images land on pixel centres where the target is an exact
        // multiple: compare there.
        for (uint32_t y = 0; y < kEyeHeight; y += 7)
            for (uint32_t x = 0; x < 2 * kEyeWidth; x += 5) {
                const CpuImage* image = c.right && x >= kEyeWidth ? c.right : c.left;
                const uint32_t ix = c.right ? x % kEyeWidth : x / 2;
                const double u = (ix + 0.5) / kEyeWidth, v = (y + 0.5) / kEyeHeight;
                const auto expected = image->Bilinear(c.right ? u : (x + 0.5) / (2.0 * kEyeWidth), v, false);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(shown.texels[(size_t(y) * 2 * kEyeWidth + x) * 4 + ch], expected[ch] * 255.0, 2.0)
                        << "source " << c.source << " at " << x << ", " << y;
            }
    }
    EXPECT_FALSE(compositor.DrawView(7, target)) << "unknown source";
    Gl().renderer->RemoveTexture(target);
}

}  // namespace
}  // namespace qarnix::testing
