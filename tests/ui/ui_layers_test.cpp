// The HUD and bounds layers drawing into overlay targets on llvmpipe, read back pixel by pixel
// against a CPU reference that follows each pixel's ray: an overlay where its pose and size
// put it (and IntersectOverlay answering what that pixel shows), a hardware model where its
// rigid body is, and the bounds mode switching the models and the wall.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/image.h"
#include "tests/support/test_dirs.h"
#include "tests/ui/ui_fixture.h"
#include "tools/hardware_models/ri_file_writer.h"

namespace qarnix {
namespace {

using test::PixelRay;
using test::RayThroughPixel;

// Side of the square test texture in texels; at 64 each quadrant is 32 × 32, so the quadrant
// boundary falls exactly at texel 32, which is texture coordinate 0.5.
constexpr uint32_t kImageSize = 64;
// One RGBA colour per quadrant, indexed 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
// All are opaque, so a drawn pixel can never be mistaken for the transparent black expected
// outside the rectangle.
constexpr uint8_t kQuadrantColours[4][4] = {
    {220, 40, 40, 255}, {40, 200, 60, 255}, {50, 60, 230, 255}, {230, 210, 40, 255}};

// Top-left, top-right, bottom-left, bottom-right quadrants, first row the top.
std::vector<uint8_t> QuadrantImage() {
    std::vector<uint8_t> pixels(kImageSize * kImageSize * 4);
    for (uint32_t y = 0; y < kImageSize; ++y)
        for (uint32_t x = 0; x < kImageSize; ++x) {
            // Bit 1 of the index marks the bottom half and bit 0 the right half; for example x 40,
            // y 10 gives 0 + 1 = 1, the green top-right quadrant.
            const int quadrant = (y >= kImageSize / 2 ? 2 : 0) + (x >= kImageSize / 2 ? 1 : 0);
            // The pixels are row-major RGBA at 4 bytes each, so pixel (x, y) starts at byte (y *
            // 64 + x) * 4.
            for (int c = 0; c < 4; ++c) pixels[(y * kImageSize + x) * 4 + c] = kQuadrantColours[quadrant][c];
        }
    return pixels;
}

// Uses the same indexing as QuadrantImage, in texture coordinates with v growing downwards; u 0.7,
// v 0.2 gives index 1. The 0.5 threshold matches the texel-32 boundary, so reference and texture
// agree away from the edges.
const uint8_t* QuadrantColour(float u, float v) { return kQuadrantColours[(v >= 0.5f ? 2 : 0) + (u >= 0.5f ? 1 : 0)]; }

// Within `margin` of an edge of the image or of a quadrant: filtering and rasterisation may
// differ there, so such pixels are not compared.
bool NearAnEdge(float u, float v, float margin) {
    // The three edge positions are checked on both axes. With a margin of 0.04 on a 64-texel
    // image, about 2.5 texels on each side of every image or quadrant boundary are skipped.
    for (float edge : {0.0f, 0.5f, 1.0f})
        if (std::fabs(u - edge) < margin || std::fabs(v - edge) < margin) return true;
    return false;
}

// Describes in world millimetres where the quad should appear. Each test feeds the same values to
// the service and to the reference, so drawing and expectation come from one source.
struct Rectangle {
    Vec3 centre;
    Quat rotation;
    float widthMm;
    float heightMm;
};

// These are tallies of the pixels actually compared. The tests use them as lower bounds, so a run
// that skipped every pixel as near an edge cannot pass.
struct Comparison {
    size_t inside = 0;
    size_t outside = 0;
    size_t intersections = 0;
};

// Every pixel of both views against the reference: the quadrant colour where the ray meets the
// rectangle, transparent black where it does not. `intersect` also asks the service.
void CompareWithReference(test::Targets& targets, const Rectangle& rect, Comparison* counts,
                          IVRUserInterface* intersect = nullptr, const char* name = nullptr) {
    // Results are added to what is already in counts rather than reset, so callers pass a freshly
    // constructed Comparison.
    Comparison& result = *counts;
    for (uint32_t view = 0; view < 2; ++view) {
        // The buffer is read row-major at 4 bytes per texel, with a row stride of width * 4, as
        // the indexing below assumes.
        const std::vector<uint8_t> texels = targets.Read(view);
        const uint32_t width = targets.context.widths[view], height = targets.context.heights[view];
        // Each eye is checked against its own pose. SetHeadPose makes the two poses differ, so
        // drawing both views with one pose would fail here.
        const RenderPose& pose = view == 0 ? targets.frame.poseA : targets.frame.poseB;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const PixelRay ray = RayThroughPixel(view, pose, x, y);
                float u = -1.0f, v = -1.0f;
                const bool inside = test::RectangleHit(ray, rect.centre, rect.rotation, rect.widthMm, rect.heightMm, &u, &v);
                // Edge pixels are skipped before any assertion or count, so they affect neither
                // the comparison nor the totals.
                if (NearAnEdge(u, v, 0.04f)) continue;
                const uint8_t* got = &texels[(size_t(y) * width + x) * 4];
                const uint8_t none[4] = {0, 0, 0, 0};
                // Outside the rectangle all four channels must be zero, so anything else either
                // layer draws there fails the comparison.
                const uint8_t* expected = inside ? QuadrantColour(u, v) : none;
                // A tolerance of 2 per channel absorbs rounding in texture filtering and blending.
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(got[c], expected[c], 2) << "view " << view << " pixel " << x << "," << y << " channel "
                                                        << c << (inside ? " inside" : " outside") << " u " << u
                                                        << " v " << v;
                // The conditional picks which counter to increment by reference.
                ++(inside ? result.inside : result.outside);
                if (intersect == nullptr) continue;
                // IntersectOverlay takes plain float arrays, so the ray is unpacked component by
                // component.
                const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
                const float direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
                float hit[2] = {-1.0f, -1.0f}, distance = 0.0f;
                // A null maximum distance means no limit. The service must agree with the
                // reference on misses as well as on hits.
                EXPECT_EQ(intersect->IntersectOverlay(origin, direction, nullptr, name, hit, &distance), inside);
                if (inside) {
                    // The service's hit coordinates must match the reference's u and v to within a
                    // thousandth of the panel's size.
                    ASSERT_NEAR(hit[0], u, 1e-3f);
                    ASSERT_NEAR(hit[1], v, 1e-3f);
                    ++result.intersections;
                }
            }
        }
    }
}

// Every byte of both views must be zero. The tests use this to show that a hidden or absent item
// leaves no trace at all.
bool AllTransparent(test::Targets& targets) {
    for (uint32_t view = 0; view < 2; ++view)
        for (uint8_t texel : targets.Read(view))
            if (texel != 0) return false;
    return true;
}

void SetHeadPose(test::Targets& targets) {
    // The head is yawed 0.15 rad about Y and pitched −0.05 rad about X, standing 1600 mm up.
    const Quat head = Normalize(Multiply(AxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 0.15f), AxisAngle(Vec3{1.0f, 0.0f, 0.0f}, -0.05f)));
    // Left eye at x 30 mm.
    test::SetRenderPose(&targets.frame.poseA, head, Vec3{30.0f, 1600.0f, -40.0f});
    // The right eye's image was rendered a little later, the head turned on a bit.
    test::SetRenderPose(&targets.frame.poseB, Normalize(Multiply(AxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 0.02f), head)),
                        Vec3{31.0f, 1600.0f, -40.0f});
}

// Every test here needs the shared llvmpipe renderer. SetUp aborts the test if that renderer is
// missing.
class UiLayersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(&test::SharedRenderer(), nullptr); }
};

TEST_F(UiLayersTest, AVisibleOverlayIsDrawnWherePoseAndSizePutItAndIntersectAgrees) {
    test::ServiceRig rig;
    // Initialising comes first because CreateOverlay answers NotInitialized before it, as the
    // service tests show.
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    IVRUserInterface* ui = rig.service.get();
    VROverlay* overlay = nullptr;
    ASSERT_EQ(ui->CreateOverlay("panel", &overlay), VRUserInterfaceError_None);
    const std::vector<uint8_t> image = QuadrantImage();
    ASSERT_EQ(ui->SetOverlayImage("panel", image.data(), kImageSize, kImageSize, OverlayTextureFormat_RGBA8),
              VRUserInterfaceError_None);

    // 600 mm ahead of the head, turned a little, 500 × 300 mm.
    const Rectangle rect{Vec3{150.0f, 1650.0f, 560.0f},
                         Normalize(Multiply(AxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 0.35f), AxisAngle(Vec3{1.0f, 0.0f, 0.0f}, 0.2f))),
                         500.0f, 300.0f};
    // The service's float arrays take the quaternion in x, y, z, w order.
    const float orientation[4] = {rect.rotation.x, rect.rotation.y, rect.rotation.z, rect.rotation.w};
    const float position[3] = {rect.centre.x, rect.centre.y, rect.centre.z};
    // Pose and size go straight onto the overlay record through its handle, not through a name
    // lookup.
    SetOverlayPose(overlay, orientation, position);
    SetOverlaySize(overlay, rect.widthMm, rect.heightMm);

    test::Targets targets;
    SetHeadPose(targets);
    // The bounds layer is drawn as well. It is still in mode 0 after initialisation, so the
    // outside pixels must stay transparent.
    targets.Draw({rig.service->Hud(), rig.service->Bounds()});
    Comparison compared;
    CompareWithReference(targets, rect, &compared, ui, "panel");
    // Both lower bounds ensure the views really contain the panel and its surroundings, not just
    // one side of its outline.
    EXPECT_GT(compared.inside, 1000u);
    EXPECT_GT(compared.outside, 1000u);
    // Every pixel the reference saw inside was also reported as a hit by the service.
    EXPECT_EQ(compared.intersections, compared.inside);

    // Hiding needs no other change; the same targets are simply drawn again.
    ASSERT_EQ(ui->SetOverlayVisible("panel", false), VRUserInterfaceError_None);
    targets.Draw({rig.service->Hud(), rig.service->Bounds()});
    EXPECT_TRUE(AllTransparent(targets)) << "a hidden overlay is not drawn";
}

TEST_F(UiLayersTest, AHardwareModelIsDrawnWhereItsRigidBodyIsWhileModeBitZeroIsSet) {
    test::TestDirs dirs;
    // The rig is given this SDK root, and a model named X is looked up here as X.ri.
    const std::filesystem::path hardware = dirs.sdk() / "SDK_Assets/Hardware";
    std::filesystem::create_directories(hardware);
    const std::vector<uint8_t> image = QuadrantImage();
    // The PNG is what the .ri file's texture entry names below.
    ASSERT_TRUE(framework::WritePng((hardware / "square.png").string(), kImageSize, kImageSize, 4, image.data()));
    // A 240 mm square in the model's x/y plane, its texture's top-left at (−x, +y).
    tools::RiMesh mesh;
    // Vertices are xyz in millimetres: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    mesh.positions = {-120, 120, 0, 120, 120, 0, -120, -120, 0, 120, -120, 0};
    // Texture v is 0 at the top vertices, matching QuadrantImage's top row and QuadrantColour's
    // downward v.
    mesh.texCoords = {0, 0, 1, 0, 0, 1, 1, 1};
    // The two triangles 0-1-2 and 2-1-3 together cover the square.
    mesh.indices = {0, 1, 2, 2, 1, 3};
    tools::RiTexture texture;
    texture.imageName = "square.png";
    ASSERT_TRUE(tools::WriteRiFile((hardware / "TestSquare.ri").string(), {mesh}, {texture}));

    test::ServiceRig rig(dirs.sdk().string() + "/");
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    IVRUserInterface* ui = rig.service.get();
    const Rectangle rect{Vec3{-80.0f, 1500.0f, 700.0f},
                         Normalize(Multiply(AxisAngle(Vec3{0.0f, 1.0f, 0.0f}, -0.4f), AxisAngle(Vec3{0.0f, 0.0f, 1.0f}, 0.3f))),
                         240.0f, 240.0f};
    // The reference uses the unit quaternion in rect, so the comparison only passes if the doubled
    // one is drawn with the same rotation.
    Pose pose;
    pose.orientation[0] = rect.rotation.x * 2.0f;  // the layer normalises it
    pose.orientation[1] = rect.rotation.y * 2.0f;
    pose.orientation[2] = rect.rotation.z * 2.0f;
    pose.orientation[3] = rect.rotation.w * 2.0f;
    StoreVec3(rect.centre, pose.position);
    // The model will be placed by rigid body 5's pose.
    rig.tracking.poses[5] = pose;

    EXPECT_EQ(ui->LoadHardwareModel("Missing", 5), VRUserInterfaceError_NotFound);
    ASSERT_EQ(ui->LoadHardwareModel("TestSquare", 5), VRUserInterfaceError_None);
    // Loading a loaded name again is refused, even with the same rigid body.
    EXPECT_EQ(ui->LoadHardwareModel("TestSquare", 5), VRUserInterfaceError_NameInUse);

    test::Targets targets;
    SetHeadPose(targets);
    targets.Draw({rig.service->Hud(), rig.service->Bounds()});
    // In bounds mode 0 a loaded model is not drawn.
    EXPECT_TRUE(AllTransparent(targets)) << "bounds mode 0: no models";

    // Setting the mode with the hardware-models bit switches model drawing on.
    ui->SetBoundsMode(kBoundsModeHardwareModels);
    targets.Draw({rig.service->Hud(), rig.service->Bounds()});
    Comparison compared;
    CompareWithReference(targets, rect, &compared);
    // The threshold is lower than the panel test's because the 240 mm square covers fewer pixels.
    EXPECT_GT(compared.inside, 300u);
    EXPECT_GT(compared.outside, 1000u);

    EXPECT_EQ(ui->SetHardwareModelVisible("TestSquare", false), VRUserInterfaceError_None);
    targets.Draw({rig.service->Hud(), rig.service->Bounds()});
    EXPECT_TRUE(AllTransparent(targets)) << "a hidden model is not drawn";
    EXPECT_EQ(ui->SetHardwareModelVisible("TestSquare", true), VRUserInterfaceError_None);
    // The tracking fake has no pose for body 9.
    EXPECT_EQ(ui->SetHardwareModelRigidBody("TestSquare", 9), VRUserInterfaceError_None);
    targets.Draw({rig.service->Hud(), rig.service->Bounds()});
    EXPECT_TRUE(AllTransparent(targets)) << "no pose for rigid body 9: nothing to place it by";

    // After Unload the name is gone, so a second Unload answers NotFound. The final draw is empty
    // even though the mode still has the models bit set.
    EXPECT_EQ(ui->ReloadHardwareModel("TestSquare", 5), VRUserInterfaceError_None);
    EXPECT_EQ(ui->UnloadHardwareModel("TestSquare"), VRUserInterfaceError_None);
    EXPECT_EQ(ui->UnloadHardwareModel("TestSquare"), VRUserInterfaceError_NotFound);
    targets.Draw({rig.service->Hud(), rig.service->Bounds()});
    EXPECT_TRUE(AllTransparent(targets));
}

// The compositor's thread draws while the application creates, moves, retextures and destroys
// overlays: every frame sees whole records (run under ThreadSanitizer with `make tsan`).
TEST_F(UiLayersTest, OverlaysChangeWhileTheCompositorDraws) {
    test::ServiceRig rig;
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    IVRUserInterface* ui = rig.service.get();
    test::Targets targets;
    SetHeadPose(targets);
    // Both flags are shared with the drawing thread, so they are atomics.
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread compositor([&] {
        // Drawing continues until stop is set and at least three frames are done, so the final
        // check holds even if the main loop finishes first.
        while (!stop.load() || frames.load() < 3) {
            targets.Draw({rig.service->Hud(), rig.service->Bounds()});
            frames.fetch_add(1);
        }
    });
    const std::vector<uint8_t> image = QuadrantImage();
    // Each round destroys "moving" at its end, which frees the name for CreateOverlay in the next
    // round.
    for (int round = 0; round < 6; ++round) {
        VROverlay* overlay = nullptr;
        ASSERT_EQ(ui->CreateOverlay("moving", &overlay), VRUserInterfaceError_None);
        const float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The overlay moves 20 mm along x each round.
        const float position[3] = {float(round) * 20.0f, 1600.0f, 600.0f};
        SetOverlayPose(overlay, orientation, position);
        SetOverlaySize(overlay, 300.0f, 200.0f);
        // The RGBA bytes are handed over as 32-bit pixels with the same memory layout.
        ASSERT_EQ(ui->SetOverlayTexture("moving", reinterpret_cast<const uint32_t*>(image.data()), kImageSize,
                                        kImageSize, OverlayTextureFormat_RGBA8, nullptr),
                  VRUserInterfaceError_None);
        // This cycles through modes 0 to 3 while frames are being drawn.
        ui->SetBoundsMode(round % 4);
        ASSERT_EQ(ui->DestroyOverlay("moving"), VRUserInterfaceError_None);
    }
    // Stop is set before the join, otherwise the drawing thread never leaves its loop.
    stop.store(true);
    compositor.join();
    EXPECT_GE(frames.load(), 3);
}

}  // namespace
}  // namespace qarnix
