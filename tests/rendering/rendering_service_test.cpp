// The rendering service through IVRRendering: the answers of an uninitialised service, the
// headset model checks of Init, and, with the real QarnixSystem and a flat test compositor, the
// views and matrices, the IPD and fade steps of Present, screen capture to a PNG and the
// fade-out of Shutdown. Time comes from the test's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/display_driver_instance.h"
#include "framework/image.h"
#include "framework/simulated_display_driver.h"
#include "rendering/rendering_service.h"
#include "rendering/vr_renderer_app.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/qarnix_system/running_system.h"
#include "tests/rendering/client_gl.h"
#include "tests/rendering/flat_compositor.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_dirs.h"
#include "ui/rendering_host.h"

namespace qarnix {
namespace {

// Seconds advance only when the service sleeps or the test says so.
struct TestClock {
    double nowS = 1000.0;
    RenderingClock Make() {
        RenderingClock clock;
        clock.nowS = [this] { return nowS; };
        clock.sleepMs = [this](double ms) { nowS += ms / 1000.0; };
        clock.localTime = [] {
            std::tm t{};
            t.tm_year = 2026 - 1900;
            t.tm_mon = 11;
            t.tm_mday = 13;
            t.tm_hour = 5;
            t.tm_min = 6;
            t.tm_sec = 7;
            return t;
        };
        return clock;
    }
};

class RenderingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.LoadDefaults(kDefaultSettingsDocument);
        hmd_.LoadDefaults("{}");
        lensMap_.LoadDefaults(kLensMapDocument);
    }
    std::unique_ptr<VRRenderingImpl2> Make() {
        RenderingEnvironment environment;
        environment.settings = &settings_;
        environment.hmdSettings = &hmd_;
        environment.lensMap = &lensMap_;
        environment.clock = clock_.Make();
        return std::make_unique<VRRenderingImpl2>(std::move(environment));
    }

    VRSettingsImpl settings_;
    VRSettingsImpl hmd_;
    VRSettingsImpl lensMap_;
    TestClock clock_;
    test::LogCapture log_;
};

TEST_F(RenderingServiceTest, BeforeInitEveryOperationAnswersWithoutARenderer) {
    auto service = Make();
    IVRRendering* rendering = service.get();
    uint32_t width = 0, height = 0;
    rendering->GetRecommendedRenderTargetSize(0, &width, &height);
    EXPECT_EQ(width, 0xFFFFFFFFu);
    EXPECT_EQ(height, 0xFFFFFFFFu);
    EXPECT_TRUE(test::LogCapture::Has("Rendering", "VR Renderer not initialized."));
    RenderParameters parameters{};
    EXPECT_EQ(rendering->GetRenderParameters(&parameters), VRRenderingError_NotInitialized);
    EXPECT_TRUE(test::LogCapture::Has("Rendering", "Compositor not initialized!"));
    DisplaySpecs specs{};
    EXPECT_EQ(rendering->GetDisplaySpecs(&specs), VRRenderingError_NotInitialized);
    EXPECT_TRUE(test::LogCapture::Has("Rendering", "Could not detect the HMD specs!"));
    const Matrix44 m = rendering->GetProjectionMatrix(0, 0.1f, 10.0f, 0);
    for (const auto& row : m.m)
        for (float v : row) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(test::LogCapture::Has("Rendering", "Current compositor doesn't support this eye."));
    AreaMesh mesh;
    EXPECT_EQ(rendering->GetHiddenAreaMesh(0, &mesh), VRRenderingError_InvalidParameter);

    FrameSubmission submission;
    EXPECT_EQ(rendering->Submit(submission), VRRenderingError_NotInitialized);
    EXPECT_TRUE(test::LogCapture::Has("Rendering", "Renderer not initialized."));
    EXPECT_EQ(rendering->Present(), VRRenderingError_NotInitialized);
    uint32_t fence = 0;
    IVRSharedFence* handle = nullptr;
    uint64_t value = 0;
    EXPECT_EQ(rendering->CreateSharedFence(&fence), VRRenderingError_NoDevice);
    EXPECT_EQ(rendering->DestroySharedFence(1), VRRenderingError_NoDevice);
    EXPECT_EQ(rendering->GetSharedFence(1, &handle, &value), VRRenderingError_NoDevice);
    EXPECT_FALSE(rendering->ShowMainWindow());
    EXPECT_FALSE(rendering->HideMainWindow());
    test::LogCapture::Clear();
    rendering->ResetRendering(false);
    EXPECT_TRUE(test::LogCapture::Has("Rendering", "Compositor not initialized!"));
    test::LogCapture::Clear();
    rendering->RecreateCompositor();
    EXPECT_TRUE(test::LogCapture::Has("Rendering", "Compositor not initialized!"));
    rendering->Shutdown();  // nothing to shut down
}

TEST_F(RenderingServiceTest, InitIdentifiesTheHeadsetModelThroughTheLensMap) {
    test::TestDirs dirs;  // no background process: the display request finds no pipe
    struct Case {
        const char* name;  // null: no "Name" in the HMD settings
        bool modelKnown;
        uint32_t result;  // 0: whatever the later steps answer
        const char* text;
    };
    const Case cases[] = {
        {nullptr, false, VRRenderingError_SettingMissing, "The HMD name is not specified."},
        {"Rev9", false, VRRenderingError_UnknownHmd,
         "Unknown HMD spec found for \"Rev9\" defined in the HMD settings file."},
        {"Rev", false, VRRenderingError_UnknownHmd, "Unknown HMD spec found for \"Rev\" defined in the HMD settings file."},
        {"Rev2", true, 0, nullptr},  // the lens map makes it a Rev1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(none)");
        test::LogCapture::Clear();
        hmd_.RemoveSetting("Name");
        if (c.name != nullptr) hmd_.SetString("Name", c.name);
        auto service = Make();
        const uint32_t result = service->Init(0);
        if (c.result != 0) {
            EXPECT_EQ(result, c.result);
        }
        if (c.text != nullptr) {
            EXPECT_TRUE(test::LogCapture::Has("Rendering", c.text)) << test::LogCapture::All();
        }
        EXPECT_EQ(service->Model(), c.modelKnown ? HmdSpec_Rev1 : HmdSpec_Unknown);
        if (c.modelKnown) {
            DisplaySpecs specs{};
            ASSERT_EQ(service->GetDisplaySpecs(&specs), VRRenderingError_None);
            EXPECT_EQ(specs.width, 1440u);
            EXPECT_EQ(specs.height, 2560u);
            EXPECT_EQ(specs.refreshRate, 60u);
        }
        service->Shutdown();
    }
}

TEST_F(RenderingServiceTest, FadeOnTrackingLossFollowsTheInjectedClock) {
    settings_.SetBool("Rendering/FadeOnTrackingLoss", true);
    settings_.SetFloat("Rendering/FadeInWait", 0.5f);
    auto service = Make();
    IVRRendering* rendering = service.get();
    rendering->SetTrackingValid(false);
    EXPECT_EQ(service->FadeDirection(), 1.0f);  // to black at once
    rendering->SetTrackingValid(true);
    clock_.nowS += 0.5;
    rendering->SetTrackingValid(true);
    EXPECT_EQ(service->FadeDirection(), 1.0f);  // not yet past the wait
    clock_.nowS += 0.001;
    rendering->SetTrackingValid(true);
    EXPECT_EQ(service->FadeDirection(), -1.0f);
}

TEST_F(RenderingServiceTest, ScreenCapturePathAndBuffers) {
    auto service = Make();
    IVRRendering* rendering = service.get();
    EXPECT_EQ(rendering->SetScreenCapturePath("/tmp/shot-"), VRRenderingError_None);
    const std::string tooLong(300, 'x');
    EXPECT_EQ(rendering->SetScreenCapturePath(tooLong.c_str()), VRRenderingError_InvalidParameter);
    EXPECT_EQ(rendering->SetScreenCapturePath(nullptr), VRRenderingError_InvalidParameter);
    uint64_t size = 0;
    rendering->GetScreenCaptureSize(&size);
    EXPECT_EQ(size, 14745600u);
    std::vector<uint8_t> buffer(size + 8, 0xCD);
    rendering->GetScreenCapture(buffer.data(), buffer.size());
    EXPECT_EQ(buffer[size], 0xCD);  // nothing written past the capture
    uint8_t record[8];
    EXPECT_FALSE(rendering->PollScreenCaptureEvent(record, sizeof record));
}

// With the real QarnixSystem serving the simulated headset (direct mode, two displays) and the
// flat test compositor: the steps of Init, Present, capture and Shutdown.
class InitializedRenderingTest : public RenderingServiceTest {
protected:
    static void SetUpTestSuite() {
        dirs_ = new test::TestDirs();
        setenv("QARNIX_SDK", QARNIX_SDK_DIR, 1);
        system_ = new test::RunningSystem({"--foreground", "--hmd", "RazuduSim"}, dirs_->root() / "system.txt");
        ASSERT_TRUE(system_->WaitForPipe(dirs_->pipe())) << system_->Output();
    }
    static void TearDownTestSuite() {
        delete system_;
        delete dirs_;
    }
    void SetUp() override {
        RenderingServiceTest::SetUp();
        hmd_.SetString("Name", "RazuduSim");
        settings_.SetFloat("Rendering/IPD", 63.0f);
    }
    std::unique_ptr<VRRenderingImpl2> MakeInitialized(uint32_t flags) {
        RenderingEnvironment environment;
        environment.settings = &settings_;
        environment.hmdSettings = &hmd_;
        environment.lensMap = &lensMap_;
        environment.sdkDirectory = std::string(QARNIX_SDK_DIR) + "/";
        environment.clock = clock_.Make();
        environment.hooks.recordMarker = [this](int32_t marker) { markers_.push_back(marker); };
        environment.makeCompositor = [this](CompositorKind kind, float ipd, VRRendererApp& app) {
            const bool single = kind == CompositorKind::DD_SingleProjCompositorDirect ||
                                kind == CompositorKind::TD_SingleProjCompositorDirect;
            auto compositor = std::make_unique<test::FlatCompositor>(*app.GetRenderer(), single, ipd,
                                                                     DisplaySpecs{1440, 2560, 60});
            compositor_ = compositor.get();
            if (ask_) compositor->StartAsking(ask_);
            return compositor;
        };
        auto service = std::make_unique<VRRenderingImpl2>(std::move(environment));
        EXPECT_EQ(service->Init(flags), VRRenderingError_None) << test::LogCapture::All();
        return service;
    }

    static inline test::TestDirs* dirs_ = nullptr;
    static inline test::RunningSystem* system_ = nullptr;
    test::FlatCompositor* compositor_ = nullptr;
    std::vector<int32_t> markers_;
    std::function<void()> ask_;  // each compositor's thread asks this over and over
};

TEST_F(InitializedRenderingTest, InitTwiceThenViewsAndMatrices) {
    auto service = MakeInitialized(1);  // single projection: views 0 and 1
    IVRRendering* rendering = service.get();
    EXPECT_EQ(rendering->Init(1), VRRenderingError_AlreadyInitialized);
    EXPECT_EQ(service->DisplayMode(), 2u);  // the simulated headset is in direct mode
    RenderParameters parameters{};
    ASSERT_EQ(rendering->GetRenderParameters(&parameters), VRRenderingError_None);
    EXPECT_EQ(parameters.projectionPlanesPerEye, 1u);
    // The simulator's planes after Init: 94° × 93°, turned by 3°.
    EXPECT_FLOAT_EQ(parameters.frontVerticalFov, 1.6231562f);
    uint32_t w = 0, h = 0;
    rendering->GetRecommendedRenderTargetSize(1, &w, &h);
    ASSERT_GT(w, 0u);
    float left, right, top, bottom;
    rendering->GetViewBounds(1, &left, &right, &top, &bottom);
    EXPECT_EQ(right, float(w));
    EXPECT_EQ(bottom, float(h));
    const float m11 = 1.0f / std::tan(parameters.frontVerticalFov / 2.0f);
    const float m00 = m11 / (float(w) / float(h));
    const float n = 0.1f, f = 100.0f;
    struct Case {
        uint32_t convention;
        float a, b, c;
    };
    const Case cases[] = {{0, f / (f - n), -n * f / (f - n), 1},
                          {1, f / (n - f), -n * f / (f - n), -1},
                          {2, (f + n) / (f - n), -2 * n * f / (f - n), 1},
                          {3, -(f + n) / (f - n), -2 * n * f / (f - n), -1},
                          {4, 0, 0, 0}};
    for (const Case& c : cases) {
        const Matrix44 m = rendering->GetProjectionMatrix(1, n, f, c.convention);
        const float expected[4][4] = {{m00, 0, 0, 0}, {0, m11, 0, 0}, {0, 0, c.a, c.b}, {0, 0, c.c, 0}};
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) EXPECT_NEAR(m.m[r][col], expected[r][col], 1e-5f) << c.convention;
    }
    EXPECT_TRUE(test::LogCapture::Has("Rendering", "Unknown matrix convention."));
    test::LogCapture::Clear();
    const Matrix44 bad = rendering->GetProjectionMatrix(2, n, f, 0);
    for (const auto& row : bad.m)
        for (float v : row) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(test::LogCapture::Has("Rendering", "Current compositor doesn't support this eye."));
    AreaMesh mesh;
    EXPECT_EQ(rendering->GetVisibleAreaMesh(2, &mesh), VRRenderingError_InvalidParameter);
    ASSERT_EQ(rendering->GetHiddenAreaMesh(1, &mesh), VRRenderingError_None);
    EXPECT_GT(mesh.triangleCount, 0u);
    // The eye-to-head transform: the right eye half the IPD to the right, plus the neck.
    rendering->SetNeckModel(0.0f, 75.0f, 80.5f);
    const Matrix44 eye = rendering->GetEyeToHeadTransform(1);
    EXPECT_NEAR(eye.m[0][3], 31.5f, 1e-4f);
    EXPECT_NEAR(eye.m[1][3], 75.0f, 1e-4f);
    const Matrix44 head = rendering->GetHeadToEyeTransform(1);
    EXPECT_NEAR(head.m[0][0] * eye.m[0][3] + head.m[0][1] * eye.m[1][3] + head.m[0][2] * eye.m[2][3] + head.m[0][3],
                0.0f, 1e-3f);
}

TEST_F(InitializedRenderingTest, FlagBitOneTurnsThePlanesToTheAlternativeYaws) {
    struct Case {
        const char* name;
        float frontYaw, sideYaw;
    };
    // The simulator's own planes replace them at the end of its Init.
    const Case cases[] = {{"Rev2", 0.0f, 1.1780972f}, {"RazuduSim", 0.05235988f, 0.05235988f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hmd_.SetString("Name", c.name);
        auto service = MakeInitialized(2);
        RenderParameters parameters{};
        ASSERT_EQ(service->GetRenderParameters(&parameters), VRRenderingError_None);
        EXPECT_EQ(parameters.projectionPlanesPerEye, 2u);
        EXPECT_FLOAT_EQ(parameters.frontYaw, c.frontYaw);
        EXPECT_FLOAT_EQ(parameters.sideYaw, c.sideYaw);
        EXPECT_FLOAT_EQ(service->GetEyeToHeadTransform(3).m[0][2], std::sin(c.sideYaw));  // right side plane
    }
}

TEST_F(InitializedRenderingTest, IpdChangeIsLoggedOnceAndPresentFades) {
    settings_.SetBool("Rendering/FadeOnTrackingLoss", true);
    auto service = MakeInitialized(0);
    IVRRendering* rendering = service.get();
    ASSERT_EQ(rendering->Present(), VRRenderingError_None);
    settings_.SetFloat("Rendering/IPD", 64.0f);
    ASSERT_EQ(rendering->Present(), VRRenderingError_None);
    ASSERT_EQ(rendering->Present(), VRRenderingError_None);
    const std::string all = test::LogCapture::All();
    const std::string line = "Rendering: Updated IPD to 64.000";
    const size_t first = all.find(line);
    ASSERT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find(line, first + 1), std::string::npos);
    EXPECT_EQ(compositor_->lastIpd, 64.0f);

    // Tracking lost: each present moves towards black by the time since the previous one.
    rendering->SetTrackingValid(false);
    clock_.nowS += 0.25;
    rendering->Present();
    EXPECT_NEAR(service->FadeAmount(), 0.5f, 1e-3f);
    EXPECT_NEAR(compositor_->Flags().fadeAmount, 0.5f, 1e-3f);
    clock_.nowS += 0.25;
    rendering->Present();
    EXPECT_EQ(service->FadeAmount(), 1.0f);
    // Regained: black until more than the wait has passed, then back in.
    rendering->SetTrackingValid(true);
    clock_.nowS += 0.5;
    rendering->SetTrackingValid(true);
    rendering->Present();
    EXPECT_EQ(service->FadeAmount(), 1.0f);
    clock_.nowS += 0.125;
    rendering->SetTrackingValid(true);
    rendering->Present();
    EXPECT_NEAR(service->FadeAmount(), 0.75f, 1e-3f);
    EXPECT_EQ(compositor_->frames, 7);
}

TEST_F(InitializedRenderingTest, CaptureTakesTwoPresentsAndWritesTheSubmittedImage) {
    auto service = MakeInitialized(0);
    IVRRendering* rendering = service.get();
    const std::string prefix = (dirs_->root() / "shot-").string();
    ASSERT_EQ(rendering->SetScreenCapturePath(prefix.c_str()), VRRenderingError_None);
    rendering->SetScreenCaptureMode(0, 1);

    test::ClientGl client;
    ASSERT_TRUE(client.Current());
    ClientTexture textures[kFrameViews];
    FrameSubmission submission;
    for (uint32_t view = 0; view < kFrameViews; ++view) {
        uint32_t w = 0, h = 0;
        rendering->GetRecommendedRenderTargetSize(view, &w, &h);
        textures[view].handle = client.PatternTexture(std::min(w, 64u), std::min(h, 32u), view);
        submission.textures[view] = &textures[view];
    }
    ASSERT_EQ(rendering->Submit(submission), VRRenderingError_None);
    EXPECT_EQ(markers_, (std::vector<int32_t>{4, 5}));  // the profiler's markers around the submission
    EXPECT_EQ(service->FadeAmount(), 1.0f);  // the first frame fades in from black
    // Refused descriptors reach the application as their codes.
    ClientTexture d3d{1, ClientTextureApi_D3D11};
    FrameSubmission refused;
    refused.textures[0] = &d3d;
    EXPECT_EQ(rendering->Submit(refused), VRRenderingError_InvalidParameter);
    ClientTexture larger{client.PatternTexture(4096, 8, 0)};
    refused.textures[0] = &larger;
    EXPECT_EQ(rendering->Submit(refused), VRRenderingError_TextureTooLarge);

    rendering->RequestScreenCapture();
    ASSERT_EQ(rendering->Present(), VRRenderingError_None);
    EXPECT_EQ(rendering->GetEyeToHeadTransform(0).m[0][3], 0.0f);  // eyes at the head's centre meanwhile
    EXPECT_EQ(compositor_->lastIpd, 0.0f);
    ASSERT_EQ(rendering->Present(), VRRenderingError_None);
    EXPECT_NE(rendering->GetEyeToHeadTransform(0).m[0][3], 0.0f);
    EXPECT_EQ(compositor_->lastIpd, 63.0f);

    framework::Image image;
    ASSERT_TRUE(framework::LoadImageFile(prefix + "2026.12.13-05.06.07.png", &image));
    ASSERT_EQ(image.width, 2560u);
    ASSERT_EQ(image.height, 1440u);
    // The preview put the left eye image into the first stored rows; the file's rows run top down.
    for (uint32_t y = 0; y < 32; y += 7)
        for (uint32_t x = 0; x < 64; x += 9) {
            const uint8_t* p = &image.pixels[(size_t{image.height - 1 - y} * image.width + x) * 4];
            const test::Texel expected = test::PatternTexel(x, y, 0);
            ASSERT_EQ(test::Texel({p[0], p[1], p[2], p[3]}), expected) << x << "," << y;
        }
    // The same through the event queue and the capture buffer.
    rendering->SetScreenCaptureMode(0, 2);
    rendering->RequestScreenCapture();
    rendering->Present();
    rendering->Present();
    uint32_t record[2] = {9, 9};
    ASSERT_TRUE(rendering->PollScreenCaptureEvent(record, sizeof record));
    EXPECT_EQ(record[0], 0u);
    EXPECT_EQ(record[1], 2u);
    std::vector<uint8_t> pixels(14745600);
    rendering->GetScreenCapture(pixels.data(), pixels.size());
    EXPECT_EQ(std::memcmp(pixels.data(), image.pixels.data(), pixels.size()), 0);
    client.DeleteTextures();
}

TEST_F(InitializedRenderingTest, ShutdownFadesOutOnePeriodAtATimeAndAllowsANewInit) {
    auto service = MakeInitialized(0);
    int sleeps = 0;
    RenderingClock clock = clock_.Make();
    clock.sleepMs = [&](double ms) {
        ++sleeps;
        clock_.nowS += ms / 1000.0;
    };
    service->SetClock(clock);
    service->Shutdown();
    EXPECT_GE(sleeps, 31);  // half a second at 60 Hz and the tail
    EXPECT_LE(sleeps, 32);
    EXPECT_FALSE(service->IsInitialized());
    EXPECT_EQ(service->Init(0), VRRenderingError_None);
}

// The user interface's layers ask for the view matrices on the compositor's thread, with the
// renderer and compositor mutexes held, while the application changes the IPD, resets the
// rendering and recreates the compositor: every answer is whole, none reads a compositor that
// is going away (ThreadSanitizer runs this test too).
TEST_F(InitializedRenderingTest, ViewMatricesForTheLayersWhileTheApplicationRebuildsTheCompositor) {
    std::atomic<UserInterfaceRenderingHost*> host{nullptr};
    std::atomic<int> answered{0}, broken{0};
    ask_ = [&] {
        UserInterfaceRenderingHost* asked = host.load();
        if (asked == nullptr) return;
        for (uint32_t view = 0; view < kMaxViews; ++view) {
            Matrix44 projection{}, headToEye{};
            if (!asked->ViewMatrices(view, 10.0f, 10000.0f, &projection, &headToEye)) continue;
            ++answered;
            if (!(projection.m[0][0] > 0.0f && projection.m[1][1] > 0.0f && headToEye.m[3][3] == 1.0f)) ++broken;
        }
    };
    auto service = MakeInitialized(0);
    auto serviceHost = MakeRenderingServiceHost(service.get());
    host = serviceHost.get();
    for (int i = 0; i < 8; ++i) {
        settings_.SetFloat("Rendering/IPD", 60.0f + float(i % 4));
        ASSERT_EQ(service->Present(), VRRenderingError_None);
        service->RecreateCompositor();
        service->ResetRendering(i % 2 == 0);
    }
    while (answered.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    service->Shutdown();  // the last compositor's thread stops before the host goes
    host = nullptr;
    EXPECT_EQ(broken.load(), 0);
}

// The family's direct compositor on QarnixSystem's simulated headset, whose two panels stop
// delivering vertical blanks: Present returns once the compositor's waits have timed out
// (their texts logged), and Shutdown returns while the panels still stand still.
TEST_F(InitializedRenderingTest, PresentAndShutdownReturnWhileTheDisplaysStandStill) {
    auto* driver = dynamic_cast<framework::SimulatedDisplayDriver*>(&framework::ProcessDisplayDriver());
    ASSERT_NE(driver, nullptr);
    static constexpr uint32_t kPanels[] = {1, 2};  // the simulated headset's left and right display
    struct Restart {
        framework::SimulatedDisplayDriver* driver;
        ~Restart() {
            for (uint32_t id : kPanels) driver->StartDisplay(id);
        }
    } restart{driver};

    RenderingEnvironment environment;
    environment.settings = &settings_;
    environment.hmdSettings = &hmd_;
    environment.lensMap = &lensMap_;
    environment.sdkDirectory = std::string(QARNIX_SDK_DIR) + "/";
    environment.clock = clock_.Make();
    VRRenderingImpl2 service(std::move(environment));
    ASSERT_EQ(service.Init(0), VRRenderingError_None) << test::LogCapture::All();
    ASSERT_EQ(service.Present(), VRRenderingError_None);  // the frames flow

    for (uint32_t id : kPanels) driver->StopDisplay(id);
    EXPECT_EQ(service.Present(), VRRenderingError_None);
    // Which wait times out first depends on the signals the panels gave before they stopped.
    EXPECT_TRUE(test::LogCapture::Has("Internal", "VrDirectConfiguration::WaitForEvent: Timeout waiting for "))
        << test::LogCapture::All();
    service.Shutdown();
    EXPECT_FALSE(service.IsInitialized());
}

}  // namespace
}  // namespace qarnix
