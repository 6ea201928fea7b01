// The play-area wall on the composited displays: the user interface service registers its
// layers with an extended compositor (the panels are plain render targets), and the displays
// show the wall when the head is near it, not when it is far, and not with bounds mode 1.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rendering/compositor/dd_dual_proj_compositor_extended.h"
#include "tests/compositor/compositor_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace qarnix {
namespace {

using testing::Gl;

// The panels are the two display targets that get read back. The eye sizes are those of the frames
// handed to the compositor.
constexpr uint32_t kPanelWidth = 144;
constexpr uint32_t kPanelHeight = 256;
constexpr uint32_t kEyeWidth = 160;
constexpr uint32_t kEyeHeight = 176;

// The compositor's own views behind the seam, as the rendering service answers them.
class CompositorHost : public UserInterfaceRenderingHost {
public:
    explicit CompositorHost(VRRenderingCompositor& compositor) : compositor_(compositor) {}
    uint32_t InitRendering() override { return 1; }
    framework::Renderer* Renderer() override { return Gl().renderer.get(); }
    VRRenderingCompositor* Compositor() override { return &compositor_; }
    // Views run from 0 to 2 × PlanesPerEye - 1, and any other view is refused. Each view's
    // geometry comes from the compositor's eye table, so the interface draws with the same
    // projections the compositor uses. Head-to-eye is the inverse of eye-to-head with a zero neck
    // offset.
    bool ViewMatrices(uint32_t view, float nearZ, float farZ, Matrix44* projection, Matrix44* headToEye) override {
        if (view >= 2 * compositor_.PlanesPerEye()) return false;
        const EyeTableEntry& entry = compositor_.EyeTable(view);
        ViewGeometry geometry;
        geometry.width = entry.width;
        geometry.height = entry.height;
        geometry.xOffsetMm = entry.xOffset;
        for (int i = 0; i < 3; ++i) geometry.axis[i] = entry.axis[i];
        geometry.yaw = entry.yaw;
        geometry.verticalFov = entry.verticalFov;
        ProjectionMatrix(geometry, nearZ, farZ, MatrixConvention_D3DLeftHanded, projection);
        const float neck[3] = {0.0f, 0.0f, 0.0f};
        *headToEye = InverseRigidTransform(EyeToHeadTransform(geometry, neck, false));
        return true;
    }

private:
    VRRenderingCompositor& compositor_;
};

// The left panel's bytes come first, then the right panel's, both in storage row order.
std::vector<uint8_t> Displays(const testing::TargetConfiguration& configuration) {
    std::vector<uint8_t> both = testing::ReadStorage(configuration.RenderTarget(0, 0), kPanelWidth, kPanelHeight);
    const std::vector<uint8_t> right = testing::ReadStorage(configuration.RenderTarget(1, 0), kPanelWidth, kPanelHeight);
    both.insert(both.end(), right.begin(), right.end());
    return both;
}

// Pixels are compared four bytes at a time on their first three bytes only, so alpha changes are
// not counted. Comparison stops at the end of the shorter buffer.
size_t PixelsThatDiffer(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t differing = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++differing;
    return differing;
}

TEST(UiCompositedTest, TheWallShowsOnTheDisplaysNearItWithModeTwoOrThreeOnly) {
    ASSERT_NE(Gl().renderer, nullptr);
    testing::LayoutRecords records;
    testing::TargetConfiguration configuration(*Gl().renderer, {kPanelWidth, kPanelHeight, 60, 5, 6, 0},
                                               kDisplayModeExtended);
    DD_DualProjCompositorExtended compositor(
        testing::ContextFor(&configuration, records, nullptr, {kPanelWidth, kPanelHeight, 60}), 63.5f);
    testing::KnownFrames frames(records.parameters, kEyeWidth, kEyeHeight);
    testing::HandOver(compositor, &frames.frames, &Gl().buffers);

    test::ServiceRig rig;
    rig.host.renderer = Gl().renderer.get();
    UserInterfaceEnvironment environment;
    environment.settings = &rig.settings;
    environment.rendering = [&]() -> std::unique_ptr<UserInterfaceRenderingHost> {
        return std::make_unique<CompositorHost>(compositor);
    };
    environment.tracking = [&](bool) { return &rig.tracking; };
    VRUserInterfaceImpl service(std::move(environment));
    ASSERT_EQ(service.InitUserInterface(), VRUserInterfaceError_None);

    // The head is at the origin of the frame's render pose: a small play area puts every wall
    // within the fade distance, a large one puts them all beyond it.
    const float nearWalls[] = {-700, -700, 700, -700, 700, 700, -700, 700};
    const float farWalls[] = {-6000, -6000, 6000, -6000, 6000, 6000, -6000, 6000};
    service.Bounds()->SetBoundsPolygon(nearWalls, 4);

    // This frame, drawn before any mode is set, is the reference: mode 1 must match it pixel for
    // pixel.
    compositor.RunFrame();
    const std::vector<uint8_t> withoutWall = Displays(configuration);
    struct Case {
        const char* name;
        uint32_t mode;
        const float* walls;
        bool shows;
    };
    const Case cases[] = {
        {"mode 1, near", 1, nearWalls, false},
        {"mode 2, near", 2, nearWalls, true},
        {"mode 3, near", 3, nearWalls, true},
        {"mode 3, far", 3, farWalls, false},
    };
    // 144 × 256 × 2 = 73,728 pixels across both panels. A visible wall must change more than a
    // quarter of them, 18,432.
    const size_t panelPixels = size_t(kPanelWidth) * kPanelHeight * 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the mode and the polygon are set before each frame, so every case starts from its
        // own settings whatever the previous case left.
        service.SetBoundsMode(c.mode);
        service.Bounds()->SetBoundsPolygon(c.walls, 4);
        compositor.RunFrame();
        const size_t differing = PixelsThatDiffer(withoutWall, Displays(configuration));
        if (c.shows) {
            EXPECT_GT(differing, panelPixels / 4) << "the wall covers much of the view";
        } else {
            EXPECT_EQ(differing, 0u);
        }
    }
    service.ShutdownUserInterface();
}

}  // namespace
}  // namespace qarnix
