// The user interface service through IVRUserInterface on a test rendering host: initialisation
// and its failures, the overlay registry with its codes and texts, textures shared between
// overlays, forced bounds from the settings, IntersectOverlay, the wall's vertices, the layers
// handed to the compositor and the hardware models' operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/image.h"
#include "tests/support/fake_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_dirs.h"
#include "tests/ui/ui_fixture.h"
#include "ui/wall_geometry.h"

namespace qarnix {
namespace {

using test::ServiceRig;

// The fixture holds a log capture so tests can check the service's log texts; tests call Clear
// before checks that must see only their own messages.
class UserInterfaceServiceTest : public ::testing::Test {
protected:
    test::LogCapture log_;
};

TEST_F(UserInterfaceServiceTest, OverlaysWaitForTheRenderingServiceToStartTheService) {
    ServiceRig rig;
    IVRUserInterface* ui = rig.service.get();
    VROverlay* handle = nullptr;
    // Before initialisation creation is refused and the handle is left null.
    EXPECT_EQ(ui->CreateOverlay("panel", &handle), VRUserInterfaceError_NotInitialized);
    EXPECT_TRUE(test::LogCapture::Has(
        "UserInterface", "Attempting to create overlay before user interface system was initialized!"));
    EXPECT_EQ(handle, nullptr);
    const uint32_t pixel = 0xFFFFFFFFu;
    // Before initialisation, texture upload answers NotFound rather than NotInitialized, and logs
    // the renderer text.
    EXPECT_EQ(ui->SetOverlayTexture("panel", &pixel, 1, 1, 0, nullptr), VRUserInterfaceError_NotFound);
    EXPECT_TRUE(test::LogCapture::Has("UserInterface", "Renderer not initialized."));
    // Registering layers before initialisation only logs; the test then initialises normally.
    rig.service->RegisterLayers();
    EXPECT_TRUE(test::LogCapture::Has("UserInterface", "User Interface not initialized."));

    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    EXPECT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_AlreadyInitialized);
    EXPECT_EQ(ui->CreateOverlay("panel", &handle), VRUserInterfaceError_None);
    EXPECT_NE(handle, nullptr);
}

TEST_F(UserInterfaceServiceTest, InitialisationFailsWithoutAWorkingRenderer) {
    // Each case gives the rendering host's availability and its init result, plus the log text
    // expected on failure, or null when success is expected.
    struct Case {
        const char* name;
        bool available;
        uint32_t initResult;
        const char* text;
    };
    // Results 0 and 1 both succeed, and 5 fails, so 1 counts as a renderer that is already up.
    const Case cases[] = {
        {"no rendering service", false, 0, "The VR renderer has not been initialized."},
        {"renderer failed", true, 5, "Failed to initialize the renderer."},
        {"renderer set up now", true, 0, nullptr},
        {"renderer already up", true, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared per case so Has only sees that case's messages.
        test::LogCapture::Clear();
        // Each case gets a fresh rig, so no initialisation carries over from one case to the next.
        ServiceRig rig;
        rig.renderingAvailable = c.available;
        rig.host.initResult = c.initResult;
        const uint32_t result = rig.service->InitUserInterface();
        if (c.text != nullptr) {
            EXPECT_EQ(result, VRUserInterfaceError_RendererUnavailable);
            EXPECT_TRUE(test::LogCapture::Has("UserInterface", c.text)) << test::LogCapture::All();
            EXPECT_FALSE(rig.service->IsInitialized());
        } else {
            EXPECT_EQ(result, VRUserInterfaceError_None);
            EXPECT_TRUE(rig.service->IsInitialized());
        }
    }
}

TEST_F(UserInterfaceServiceTest, RegistryOperationsAnswerWithTheirCodes) {
    ServiceRig rig;
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    IVRUserInterface* ui = rig.service.get();
    VROverlay* first = nullptr;
    VROverlay* again = nullptr;
    ASSERT_EQ(ui->CreateOverlay("panel", &first), VRUserInterfaceError_None);
    // A new overlay starts with flags 6, identity orientation (w 1) and unit scale. Hiding and
    // then showing returns exactly to 6, so the visible flag is one of those bits.
    EXPECT_EQ(first->flags.load(), 6u);
    EXPECT_EQ(first->orientation[3].load(), 1.0f);
    EXPECT_EQ(first->scale[0].load(), 1.0f);
    // A duplicate name is refused, while lookup returns the very same record pointer.
    EXPECT_EQ(ui->CreateOverlay("panel", &again), VRUserInterfaceError_NameInUse);
    EXPECT_EQ(ui->GetOverlayHandle("panel", &again), VRUserInterfaceError_None);
    EXPECT_EQ(again, first);

    EXPECT_EQ(ui->SetOverlayVisible("panel", false), VRUserInterfaceError_None);
    EXPECT_EQ(first->flags.load() & kOverlayFlagVisible, 0u);
    EXPECT_EQ(ui->SetOverlayVisible("panel", true), VRUserInterfaceError_None);
    EXPECT_EQ(first->flags.load(), 6u);

    test::LogCapture::Clear();
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    // An unknown name gets OverlayNotFound from SetOverlayTexture but NotFound from
    // SetOverlayImage, so the two calls answer with different codes.
    EXPECT_EQ(ui->SetOverlayTexture("nameless", pixels, 2, 2, 0, nullptr), VRUserInterfaceError_OverlayNotFound);
    EXPECT_TRUE(test::LogCapture::Has("UserInterface", "Overlay not found."));
    // Format 7 is rejected, while format 0 is accepted below.
    EXPECT_EQ(ui->SetOverlayTexture("panel", pixels, 2, 2, 7, nullptr), VRUserInterfaceError_TextureFailed);
    // A width of 2^40 is refused as a texture failure.
    EXPECT_EQ(ui->SetOverlayTexture("panel", pixels, uint64_t(1) << 40, 2, 0, nullptr),
              VRUserInterfaceError_TextureFailed);
    uint32_t texture = 0, sameTexture = 0;
    // Uploading twice yields the same id, because the second upload refills the overlay's existing
    // texture.
    EXPECT_EQ(ui->SetOverlayTexture("panel", pixels, 2, 2, 0, &texture), VRUserInterfaceError_None);
    EXPECT_EQ(ui->SetOverlayTexture("panel", pixels, 2, 2, 0, &sameTexture), VRUserInterfaceError_None);
    EXPECT_EQ(texture, sameTexture) << "new content goes into the overlay's own texture";
    // Null pixel data is an image failure, even for a known overlay.
    EXPECT_EQ(ui->SetOverlayImage("panel", nullptr, 2, 2, 0), VRUserInterfaceError_ImageFailed);
    EXPECT_EQ(ui->SetOverlayImage("nameless", pixels, 2, 2, 0), VRUserInterfaceError_NotFound);

    // An unknown name and a null name get the same NotFound from every lookup.
    for (const char* name : {"nameless", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(ui->GetOverlayHandle(name, &again), VRUserInterfaceError_NotFound);
        EXPECT_EQ(ui->SetOverlayVisible(name, true), VRUserInterfaceError_NotFound);
        EXPECT_EQ(ui->DestroyOverlay(name), VRUserInterfaceError_NotFound);
        EXPECT_EQ(ui->SetOverlayTextureFromFile(name, "/nowhere.png"), VRUserInterfaceError_NotFound);
    }
    EXPECT_EQ(ui->DestroyOverlay("panel"), VRUserInterfaceError_None);
    EXPECT_EQ(ui->GetOverlayHandle("panel", &again), VRUserInterfaceError_NotFound);
    EXPECT_EQ(ui->DestroyOverlay("panel"), VRUserInterfaceError_NotFound);
    uint32_t width = 0, height = 0;
    // Destroying the overlay frees its texture in the renderer, so the renderer no longer knows
    // the id.
    EXPECT_FALSE(test::SharedRenderer().GetTextureSize(texture, &width, &height)) << "its texture went with it";
}

TEST_F(UserInterfaceServiceTest, OverlaysShowingTheSameFileShareItsTextureUntilBothAreGone) {
    test::TestDirs dirs;
    ServiceRig rig;
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    IVRUserInterface* ui = rig.service.get();
    const std::string path = (dirs.root() / "panel.png").string();
    // Four opaque pixels: red, green, blue, white.
    const uint8_t rgba[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(framework::WritePng(path, 2, 2, 4, rgba));

    // A null handle pointer is accepted by CreateOverlay.
    for (const char* name : {"a", "b"}) ASSERT_EQ(ui->CreateOverlay(name, nullptr), VRUserInterfaceError_None);
    // A missing file is an image failure on a known overlay.
    EXPECT_EQ(ui->SetOverlayTextureFromFile("a", "/no/such/image.png"), VRUserInterfaceError_ImageFailed);
    ASSERT_EQ(ui->SetOverlayTextureFromFile("a", path.c_str()), VRUserInterfaceError_None);
    ASSERT_EQ(ui->SetOverlayTextureFromFile("b", path.c_str()), VRUserInterfaceError_None);
    const uint32_t texture = rig.service->OverlayTexture("a");
    ASSERT_NE(texture, framework::kInvalidId);
    EXPECT_EQ(rig.service->OverlayTexture("b"), texture);
    // Both overlays hold the one texture, which has two references.
    EXPECT_EQ(rig.service->TextureReferences(texture), 2u);

    uint32_t width = 0, height = 0;
    // Destroying one overlay drops the count to 1 while the texture stays alive.
    ASSERT_EQ(ui->DestroyOverlay("a"), VRUserInterfaceError_None);
    EXPECT_EQ(rig.service->TextureReferences(texture), 1u);
    EXPECT_TRUE(test::SharedRenderer().GetTextureSize(texture, &width, &height));
    EXPECT_EQ(width, 2u);

    // Raw pixels never land in the shared texture: the overlay gets its own.
    const uint32_t pixel = 0xFF00FFFFu;
    uint32_t own = 0;
    // Raw pixels give b a new texture, and b was the last holder of the file texture, so that
    // texture is freed.
    ASSERT_EQ(ui->SetOverlayTexture("b", &pixel, 1, 1, 0, &own), VRUserInterfaceError_None);
    EXPECT_NE(own, texture);
    EXPECT_FALSE(test::SharedRenderer().GetTextureSize(texture, &width, &height)) << "the last user let go of it";

    // The path is free again: a new load makes a new texture.
    ASSERT_EQ(ui->CreateOverlay("c", nullptr), VRUserInterfaceError_None);
    // A fresh load of the same path now makes a new texture with a single reference.
    ASSERT_EQ(ui->SetOverlayTextureFromFile("c", path.c_str()), VRUserInterfaceError_None);
    EXPECT_EQ(rig.service->TextureReferences(rig.service->OverlayTexture("c")), 1u);
    // Shutdown frees every texture, empties the registry and clears the initialised state.
    rig.service->ShutdownUserInterface();
    EXPECT_FALSE(rig.service->IsInitialized());
    EXPECT_FALSE(test::SharedRenderer().GetTextureSize(own, &width, &height)) << "shut-down releases every texture";
    EXPECT_EQ(ui->GetOverlayHandle("b", nullptr), VRUserInterfaceError_NotFound);
}

TEST_F(UserInterfaceServiceTest, ForceDrawBoundsLeavesTheWallForcedWithTheConfiguredFade) {
    struct Case {
        bool force;
        float fadeDistance;
    };
    // Both cases use the same fade distance. In the unforced case the setting is ignored and the
    // fade stays at 1500.
    for (const Case c : {Case{true, 2200.0f}, Case{false, 2200.0f}}) {
        SCOPED_TRACE(c.force);
        ServiceRig rig;
        rig.settings.SetBool("Rendering/ForceDrawBounds", c.force);
        rig.settings.SetFloat("Rendering/ForcedBoundsFadeDistance", c.fadeDistance);
        ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
        EXPECT_EQ(rig.service->BoundsForced(), c.force);
        // A forced wall starts in mode 3; otherwise the mode is 0.
        EXPECT_EQ(rig.service->GetBoundsMode(), c.force ? 3u : 0u);
        EXPECT_FLOAT_EQ(rig.service->Bounds()->FadeDistance(), c.force ? c.fadeDistance : 1500.0f);
        EXPECT_TRUE(rig.service->Bounds()->IsEnabled()) << "registering enables both layers";
    }
}

TEST_F(UserInterfaceServiceTest, IntersectOverlayHitsWhereTheQuadIsAndMissesElsewhere) {
    ServiceRig rig;
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    IVRUserInterface* ui = rig.service.get();
    VROverlay* overlay = nullptr;
    ASSERT_EQ(ui->CreateOverlay("panel", &overlay), VRUserInterfaceError_None);
    // A 400 × 200 mm panel 1 m ahead, turned 90° about Y: it faces along −X, centred at x 1000.
    const Quat turned = AxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 1.5707964f);
    const float orientation[4] = {turned.x, turned.y, turned.z, turned.w};
    const float position[3] = {1000.0f, 100.0f, 0.0f};
    SetOverlayPose(overlay, orientation, position);
    SetOverlaySize(overlay, 400.0f, 200.0f);

    // For hits, u, v and distance are the expected results. Distance is the ray parameter measured
    // in multiples of the direction vector, not millimetres along a unit ray.
    struct Case {
        const char* name;
        Vec3 origin;
        Vec3 direction;
        // The negative value is mapped to a null pointer in the call below.
        float maxDistance;  // < 0: no limit
        bool hit;
        float u, v, distance;
    };
    // Turned +90° about Y, the panel's x axis points along −Z: its left edge (u 0) is at z +200.
    const Case cases[] = {
        {"centre", {0, 100, 0}, {1, 0, 0}, -1, true, 0.5f, 0.5f, 1000.0f},
        {"top-left quarter", {0, 150, 100}, {2, 0, 0}, -1, true, 0.25f, 0.25f, 500.0f},
        {"upwards ray", {0, 0, 0}, {1, 0.15f, 0}, -1, true, 0.5f, 0.25f, 1000.0f},
        {"parallel", {0, 100, 0}, {0, 0, 1}, -1, false, 0, 0, 0},
        {"behind", {2000, 100, 0}, {1, 0, 0}, -1, false, 0, 0, 0},
        {"outside", {0, 100, 250}, {1, 0, 0}, -1, false, 0, 0, 0},
        {"above", {0, 201, 0}, {1, 0, 0}, -1, false, 0, 0, 0},
        {"beyond the maximum", {0, 100, 0}, {1, 0, 0}, 999.0f, false, 0, 0, 0},
        {"within the maximum", {0, 100, 0}, {1, 0, 0}, 1000.5f, true, 0.5f, 0.5f, 1000.0f},
    };
    // Worked examples. For "top-left quarter", u = (200 − 100) / 400 = 0.25, v = (200 − 150) / 200
    // = 0.25, and a 1000 mm gap at direction length 2 gives 500. For "upwards ray", y = 0.15 ×
    // 1000 = 150 at the plane, giving v 0.25 and distance 1000. "Outside" misses because z 250 is
    // beyond the +200 edge, and "above" because y 201 is above the 200 top.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float origin[3] = {c.origin.x, c.origin.y, c.origin.z};
        const float direction[3] = {c.direction.x, c.direction.y, c.direction.z};
        float hit[2] = {-1.0f, -1.0f}, distance = -1.0f;
        const bool result =
            ui->IntersectOverlay(origin, direction, c.maxDistance < 0 ? nullptr : &c.maxDistance, "panel", hit, &distance);
        EXPECT_EQ(result, c.hit);
        // The coordinates are only checked when a hit was both expected and reported.
        if (c.hit && result) {
            EXPECT_NEAR(hit[0], c.u, 1e-4f);
            EXPECT_NEAR(hit[1], c.v, 1e-4f);
            EXPECT_NEAR(distance, c.distance, 1e-2f);
        }
    }
    const float origin[3] = {0, 100, 0}, direction[3] = {1, 0, 0};
    // An unknown name is a miss, and null output pointers are accepted.
    EXPECT_FALSE(ui->IntersectOverlay(origin, direction, nullptr, "nameless", nullptr, nullptr));
}

TEST(WallGeometryTest, ASquareGivesSixVerticesPerEdgeWithTheTextureRunningAlongIt) {
    // The corners are x, z pairs in millimetres, going round a 1000 mm square.
    const float square[] = {0, 0, 1000, 0, 1000, 1000, 0, 1000};
    const std::vector<WallVertex> wall = BuildWallVertices(square, 4);
    // Four edges times six vertices, two triangles per edge.
    ASSERT_EQ(wall.size(), 24u);
    // U accumulates along the perimeter at one unit per 200 mm, so each 1000 mm edge adds 5.
    const float cornersU[] = {0, 5, 10, 15, 20};
    for (uint32_t edge = 0; edge < 4; ++edge) {
        SCOPED_TRACE(edge);
        const WallVertex* v = &wall[edge * 6];
        const float x0 = square[2 * edge], z0 = square[2 * edge + 1];
        const float x1 = square[2 * ((edge + 1) % 4)], z1 = square[2 * ((edge + 1) % 4) + 1];
        // The wall runs from y −3000 to +3000 with v from 0 to 30, again one unit per 200 mm. The
        // triangles are bottom0-top0-top1 and top1-bottom1-bottom0.
        const float expected[6][5] = {
            {x0, -3000, z0, cornersU[edge], 0},      {x0, 3000, z0, cornersU[edge], 30},
            {x1, 3000, z1, cornersU[edge + 1], 30},  {x1, 3000, z1, cornersU[edge + 1], 30},
            {x1, -3000, z1, cornersU[edge + 1], 0},  {x0, -3000, z0, cornersU[edge], 0},
        };
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(v[i].position[0], expected[i][0]);
            EXPECT_FLOAT_EQ(v[i].position[1], expected[i][1]);
            EXPECT_FLOAT_EQ(v[i].position[2], expected[i][2]);
            // Positions are homogeneous, with w always 1.
            EXPECT_FLOAT_EQ(v[i].position[3], 1.0f);
            EXPECT_FLOAT_EQ(v[i].uv[0], expected[i][3]);
            EXPECT_FLOAT_EQ(v[i].uv[1], expected[i][4]);
        }
    }
    // A zero count or a null polygon gives no vertices.
    EXPECT_TRUE(BuildWallVertices(square, 0).empty());
    EXPECT_TRUE(BuildWallVertices(nullptr, 4).empty());
}

TEST_F(UserInterfaceServiceTest, TheWallFollowsTheBoundsAndCountZeroRemovesIt) {
    ServiceRig rig;
    // A 3000 mm square: four edges, 24 vertices.
    rig.tracking.bounds = {-1500, -1500, 1500, -1500, 1500, 1500, -1500, 1500};
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    BoundsLayer* bounds = rig.service->Bounds();
    EXPECT_EQ(bounds->VertexCount(), 24u) << "initialisation loads the bounds";
    // Null with count 0 removes the wall.
    bounds->SetBoundsPolygon(nullptr, 0);
    EXPECT_EQ(bounds->VertexCount(), 0u);
    const float triangle[] = {0, 0, 1000, 0, 0, 1000};
    bounds->SetBoundsPolygon(triangle, 3);
    // Three edges give 18 vertices, so the polygon closes back to its first point.
    EXPECT_EQ(bounds->VertexCount(), 18u);
    // Count 0 clears the wall even with valid points.
    bounds->SetBoundsPolygon(triangle, 0);
    EXPECT_EQ(bounds->VertexCount(), 0u);
}

TEST_F(UserInterfaceServiceTest, LayersJoinTheCompositorHudFirstAndLeaveAtShutdown) {
    ServiceRig rig;
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    EXPECT_TRUE(rig.service->Hud()->IsEnabled());
    EXPECT_TRUE(rig.service->Bounds()->IsEnabled());
    // Unforcing disables the bounds layer and stores the new fade.
    rig.service->SetBoundsForced(false, 900.0f);
    EXPECT_FALSE(rig.service->Bounds()->IsEnabled()) << "the forced flag is the layer's enabled flag";
    EXPECT_FLOAT_EQ(rig.service->Bounds()->FadeDistance(), 900.0f);
    // Registering again re-enables both layers.
    rig.service->RegisterLayers();  // a new compositor: both enabled again
    EXPECT_TRUE(rig.service->Bounds()->IsEnabled());
    rig.service->ShutdownUserInterface();
    // Shutdown drops both layers; the second shutdown finds nothing left and returns quietly.
    EXPECT_EQ(rig.service->Hud(), nullptr);
    EXPECT_EQ(rig.service->Bounds(), nullptr);
    rig.service->ShutdownUserInterface();  // nothing more to do
    EXPECT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None) << "a restart starts from scratch";
}

TEST_F(UserInterfaceServiceTest, BoundsModeIsStoredAndReadBack) {
    ServiceRig rig;
    // The mode is stored before initialisation too, and 7 is kept as given.
    for (uint32_t mode : {0u, 1u, 2u, 3u, 7u}) {
        rig.service->SetBoundsMode(mode);
        EXPECT_EQ(rig.service->GetBoundsMode(), mode);
    }
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    // Initialisation resets the mode to 0, because the settings do not force the bounds.
    EXPECT_EQ(rig.service->GetBoundsMode(), 0u) << "initialisation resets the mode";
}

TEST_F(UserInterfaceServiceTest, UpdateBoundsAsksTheBackgroundProcessThenRebuildsTheWall) {
    test::TestDirs dirs;
    ServiceRig rig;
    rig.tracking.bounds = {0, 0, 1000, 0, 1000, 1000, 0, 1000};
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    // The 1000 mm square gives 24 vertices.
    ASSERT_EQ(rig.service->Bounds()->VertexCount(), 24u);

    // No background process: the exchange fails and the wall stays as it is.
    rig.tracking.bounds = {0, 0, 1000, 0, 1000, 1000, 500, 1500, 0, 1000};
    rig.service->UpdateBounds();
    EXPECT_EQ(rig.service->Bounds()->VertexCount(), 24u);

    // The fake echoes the request's message id with a zero status payload.
    test::FakeSystem system([](const SystemMessage& request, int) -> std::optional<SystemMessage> {
        SystemMessage reply = MakeRequest(request.messageId, kNoClientId);
        WritePayload<uint32_t>(reply, 0);
        return reply;
    });
    ASSERT_TRUE(system.listening());
    rig.service->UpdateBounds();
    // Exactly one update request was sent, from no client, with payload 0.
    const std::vector<SystemMessage> requests = system.Requests(MsgUpdateBounds);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].clientId, kNoClientId);
    EXPECT_EQ(ReadPayload<uint32_t>(requests[0]), 0u);
    // Five points give five edges, times six vertices, which is 30.
    EXPECT_EQ(rig.service->Bounds()->VertexCount(), 30u) << "five points: five edges";

    // After shutdown, UpdateBounds only logs the missing layer.
    rig.service->ShutdownUserInterface();
    test::LogCapture::Clear();
    rig.service->UpdateBounds();
    EXPECT_TRUE(test::LogCapture::Has("UserInterface", "Bounds compositor layer is not initialized."));
}

// These are the real model files from the build's SDK tree, loaded with rigid body 0.
TEST_F(UserInterfaceServiceTest, TheSdkHardwareModelsLoad) {
    ServiceRig rig;  // the build's SDK tree
    ASSERT_EQ(rig.service->InitUserInterface(), VRUserInterfaceError_None);
    for (const char* name : {"PhaseSpaceWand", "LighthouseController", "LighthouseTracker"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rig.service->LoadHardwareModel(name, 0), VRUserInterfaceError_None) << test::LogCapture::All();
    }
    // A name with no model file answers NotFound.
    EXPECT_EQ(rig.service->LoadHardwareModel("NoSuchDevice", 0), VRUserInterfaceError_NotFound);
}

}  // namespace
}  // namespace qarnix
