// The rendering service's parts on their own: matrices against hand-computed values, the fade
// on an injected clock, capture file names and copies, the compositor choice table, the model table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "rendering/compositor_choice.h"
#include "rendering/fade_state.h"
#include "rendering/hmd_model.h"
#include "rendering/screen_capture.h"
#include "rendering/view_matrices.h"

namespace qarnix {
namespace {

// π / 2 as a float.
constexpr float kQuarterTurn = 1.5707964f;

TEST(ViewMatrices, ProjectionInEveryConvention) {
    // 90° vertically (m11 = 1), twice as wide as high (m00 = 0.5), near 1, far 3.
    ViewGeometry view;
    view.width = 200;
    view.height = 100;
    view.verticalFov = kQuarterTurn;
    struct Case {
        uint32_t convention;
        bool known;
        float a, b, c;
    };
    // With near 1 and far 3, the D3D rows hold ±f/(f−n) = ±1.5 and −fn/(f−n) = −1.5. The OpenGL
    // rows hold ±(f+n)/(f−n) = ±2 and −2fn/(f−n) = −3. The fourth-row entry is +1 when left-handed
    // and −1 when right-handed. Convention 4 is unknown: it returns false, with rows three and
    // four expected zero.
    const Case cases[] = {
        {MatrixConvention_D3DLeftHanded, true, 1.5f, -1.5f, 1.0f},
        {MatrixConvention_D3DRightHanded, true, -1.5f, -1.5f, -1.0f},
        {MatrixConvention_OpenGLLeftHanded, true, 2.0f, -3.0f, 1.0f},
        {MatrixConvention_OpenGLRightHanded, true, -2.0f, -3.0f, -1.0f},
        {4, false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.convention);
        Matrix44 m;
        EXPECT_EQ(ProjectionMatrix(view, 1.0f, 3.0f, c.convention, &m), c.known);
        // The first two rows do not depend on the convention. Vertically 1/tan(45°) = 1, and
        // horizontally that over the aspect 200/100 gives 0.5.
        const float expected[4][4] = {{0.5f, 0, 0, 0}, {0, 1.0f, 0, 0}, {0, 0, c.a, c.b}, {0, 0, c.c, 0}};
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) EXPECT_NEAR(m.m[r][col], expected[r][col], 1e-6f) << r << "," << col;
    }
}

TEST(ViewMatrices, EyeToHeadAndItsInverse) {
    ViewGeometry view;
    view.xOffsetMm = -32.0f;
    view.yaw = kQuarterTurn;  // about +y: x turns into −z
    const float neck[3] = {1.0f, 75.0f, 80.5f};
    const Matrix44 m = EyeToHeadTransform(view, neck, false);
    // A quarter turn about y maps x to −z. The translation is the neck position with the eye's x
    // offset added: 1 − 32 = −31 in x, with y and z as the neck gives them.
    const float expected[4][4] = {{0, 0, 1, -31.0f}, {0, 1, 0, 75.0f}, {-1, 0, 0, 80.5f}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-5f) << r << "," << c;
    const Matrix44 capture = EyeToHeadTransform(view, neck, true);
    // With the capture flag set, the translation column is zero.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(capture.m[r][3], 0.0f);
    // The inverse undoes it: m · m⁻¹ = I.
    const Matrix44 inverse = InverseRigidTransform(m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += m.m[r][k] * inverse.m[k][c];
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-4f);
        }
}

TEST(FadeState, TrackingLossFadesOutAtOnceAndBackInAfterTheWait) {
    FadeState fade;
    fade.Configure({true, 0.5f, 0.5f});
    double now = 10.0;
    // The first Step has no earlier step to measure from, so it returns 0.
    EXPECT_EQ(fade.Step(now), 0.0f);  // the first step measures from itself
    fade.SetTrackingValid(false, now);
    EXPECT_EQ(fade.Direction(), FadeState::kToBlack);
    now += 0.25;
    // 0.25 s into a 0.5 s fade-out gives 0.5.
    EXPECT_FLOAT_EQ(fade.Step(now), 0.5f);
    now += 0.5;
    EXPECT_FLOAT_EQ(fade.Step(now), 1.0f);  // clamped
    // Valid again: the wait starts now and must be exceeded before the fade turns.
    fade.SetTrackingValid(true, now);
    // Exactly the 0.5 s wait has passed; that is not enough, so the fade still points to black.
    now += 0.5;
    fade.SetTrackingValid(true, now);
    EXPECT_EQ(fade.Direction(), FadeState::kToBlack);
    EXPECT_FLOAT_EQ(fade.Step(now), 1.0f);
    now += 0.001;
    fade.SetTrackingValid(true, now);
    EXPECT_EQ(fade.Direction(), FadeState::kFadeIn);
    now += 0.125;
    // 0.126 s have passed since the last Step (0.001 + 0.125), and 0.126 / 0.5 = 0.252 of black
    // has faded back.
    EXPECT_NEAR(fade.Step(now), 1.0f - 0.252f, 1e-4f);
    // A loss during the wait restarts it.
    fade.SetTrackingValid(false, now);
    // Regained at now + 0.4, so by now + 0.8 only 0.4 s of the new wait have passed and the
    // direction stays toward black.
    fade.SetTrackingValid(true, now + 0.4);
    fade.SetTrackingValid(true, now + 0.8);
    EXPECT_EQ(fade.Direction(), FadeState::kToBlack);
}

TEST(FadeState, WithoutFadeOnTrackingLossOnlyTheFirstFrameFadesIn) {
    FadeState fade;
    fade.Configure({false, 0.5f, 0.5f});
    fade.SetTrackingValid(false, 1.0);
    // With fading on tracking loss turned off, a loss leaves the direction at fade-in.
    EXPECT_EQ(fade.Direction(), FadeState::kFadeIn);
    fade.StartFromBlack();
    EXPECT_EQ(fade.Step(1.0), 1.0f);
    // After StartFromBlack the first Step measures from itself and shows full black. Then 0.25 s
    // of the 0.5 s fade-in halves it, and the last step clamps at 0.
    EXPECT_FLOAT_EQ(fade.Step(1.25), 0.5f);
    EXPECT_FLOAT_EQ(fade.Step(1.75), 0.0f);
}

// The fade-out before the displays are let go sleeps one display period between steps: with a
// clock that moves only when slept on, the number of clock reads shows there is no polling.
TEST(FadeState, FadeOutStepsOncePerDisplayPeriod) {
    struct Case {
        double durationS, periodMs;
        std::vector<float> written;
        int sleeps;
    };
    // At 125 ms per period, 0.5 s is four steps of 0.25 after two writes of 0, then a 150 ms tail:
    // five sleeps and 650 ms slept. With no duration, 0 and then 1 are written at once, and only
    // the tail is slept.
    const Case cases[] = {
        {0.5, 125.0, {0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, 5},  // 4 steps and the tail
        {0.0, 16.0, {0.0f, 1.0f}, 1},                             // no duration: black at once
    };
    for (const Case& c : cases) {
        double now = 7.0, sleptMs = 0.0;
        int reads = 0, sleeps = 0;
        std::vector<float> written;
        FadeOutClock clock{[&] {
                               ++reads;
                               return now;
                           },
                           [&](double ms) {
                               ++sleeps;
                               sleptMs += ms;
                               now += ms / 1000.0;
                           }};
        RunFadeOut(c.durationS, c.periodMs, 150.0, clock, [&](float amount) { written.push_back(amount); });
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(sleeps, c.sleeps);
        // One clock read per sleep plus one at the start, so the clock is only read after a sleep
        // and never polled.
        EXPECT_EQ(reads, sleeps + 1);
        EXPECT_DOUBLE_EQ(sleptMs, c.durationS * 1000.0 + 150.0);
    }
    // At 60 Hz half a second is thirty display periods.
    double now = 0.0;
    int sleeps = 0;
    RunFadeOut(0.5, 1000.0 / 60.0, 150.0, FadeOutClock{[&] { return now; }, [&](double ms) {
                                                           ++sleeps;
                                                           now += ms / 1000.0;
                                                       }},
               [](float) {});
    // 0.5 s at 1000/60 ms per period is 30 steps plus the tail sleep; one more sleep is tolerated.
    EXPECT_GE(sleeps, 31);
    EXPECT_LE(sleeps, 32);
}

TEST(ScreenCapture, FileNameCarriesTheLocalTimeAndMustFit) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so tm_mon 11 is printed as month 12.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 3;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 6;
    // Prefilled so the calls below can be seen to overwrite it.
    char name[kCapturePathSize] = "unchanged";
    ASSERT_TRUE(ComposeCaptureFileName("/tmp/shot-", t, name));
    EXPECT_STREQ(name, "/tmp/shot-2026.12.03-04.05.06.png");
    const size_t suffix = std::strlen("2026.12.03-04.05.06.png");
    // This prefix length makes the name exactly kCapturePathSize − 1 characters, filling the
    // buffer together with its terminator. One character more is refused.
    const std::string fits(kCapturePathSize - 1 - suffix, 'a');
    EXPECT_TRUE(ComposeCaptureFileName(fits.c_str(), t, name));
    EXPECT_EQ(std::strlen(name), kCapturePathSize - 1);
    const std::string tooLong = fits + "a";
    EXPECT_FALSE(ComposeCaptureFileName(tooLong.c_str(), t, name));
    EXPECT_EQ(std::strlen(name), kCapturePathSize - 1);  // the previous name is kept
    // A null prefix is refused as well.
    EXPECT_FALSE(ComposeCaptureFileName(nullptr, t, name));
}

TEST(ScreenCapture, CopiesNeverExceedTheBufferAndEventsQueueInOrder) {
    ScreenCapture capture;
    EXPECT_EQ(kCaptureBytes, 14745600u);
    capture.Pixels()[0] = 7;
    capture.Pixels()[kCaptureBytes - 1] = 9;
    // A destination larger than the buffer receives only kCaptureBytes bytes; the 0xAB after them
    // stays untouched.
    std::vector<uint8_t> larger(kCaptureBytes + 16, 0xAB);
    capture.CopyPixels(larger.data(), larger.size());
    EXPECT_EQ(larger[0], 7);
    EXPECT_EQ(larger[kCaptureBytes - 1], 9);
    EXPECT_EQ(larger[kCaptureBytes], 0xAB);  // nothing past the capture buffer
    uint8_t small[4] = {};
    // A smaller destination gets only its own size, starting from the first byte, 7.
    capture.CopyPixels(small, sizeof small);
    EXPECT_EQ(small[0], 7);

    uint32_t record[2] = {5, 5};
    EXPECT_FALSE(capture.PollEvent(record, sizeof record));
    capture.QueueEvent(CaptureOutput_Event);
    // A 4-byte record is too small for the two-word event, so the event stays queued for the next
    // poll.
    EXPECT_FALSE(capture.PollEvent(record, 4));  // too small: the event stays
    ASSERT_TRUE(capture.PollEvent(record, sizeof record));
    EXPECT_EQ(record[0], 0u);
    // The event arrives as the two words 0 and 2, and the queue is empty afterwards.
    EXPECT_EQ(record[1], 2u);
    EXPECT_FALSE(capture.PollEvent(record, sizeof record));
}

TEST(CompositorChoice, EveryRowOfTheTable) {
    using K = CompositorKind;
    struct Row {
        uint32_t mode;
        bool singleProjection, singleSurface, frontBuffer;
        K kind;
    };
    // Mode 2 yields the Direct kinds, mode 1 the Extended ones, and a single surface the TD kinds.
    // The front buffer changes the pick only for mode 2 with dual projection and two surfaces.
    // Modes 0 and 3 yield None.
    const Row rows[] = {
        {2, true, false, false, K::DD_SingleProjCompositorDirect},
        {2, true, true, false, K::TD_SingleProjCompositorDirect},
        {2, false, false, true, K::DD_DualProjCompositorBeamRacing},
        {2, false, false, false, K::DD_DualProjCompositorDirect},
        {2, false, true, false, K::TD_DualProjCompositorDirect},
        {2, false, true, true, K::TD_DualProjCompositorDirect},  // front-buffer rendering needs two displays
        {2, true, false, true, K::DD_SingleProjCompositorDirect},
        {1, true, false, false, K::DD_SingleProjCompositorExtended},
        {1, true, true, false, K::TD_SingleProjCompositorExtended},
        {1, false, false, true, K::DD_DualProjCompositorExtended},
        {1, false, true, false, K::TD_DualProjCompositorExtended},
        {0, false, false, false, K::None},
        {3, true, true, false, K::None},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ChooseCompositor(r.mode, r.singleProjection, r.singleSurface, r.frontBuffer), r.kind)
            << CompositorName(r.kind);
}

TEST(HmdModel, NamesDisplaysAndMeshes) {
    struct Case {
        const char* name;
        HmdSpec spec;
        uint32_t width, height;
        const char* mesh;
    };
    // Rev1 and RazuduSim share a display size and the rev1 mesh, while Rev3 has its own. All three
    // refresh at 60 Hz.
    const Case cases[] = {{"Rev1", HmdSpec_Rev1, 1440, 2560, "rev1"},
                          {"RazuduSim", HmdSpec_RazuduSim, 1440, 2560, "rev1"},
                          {"Rev3", HmdSpec_Rev3, 2160, 2240, "rev3"}};
    for (const Case& c : cases) {
        const HmdModel* model = FindHmdModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        EXPECT_EQ(model->spec, c.spec);
        EXPECT_EQ(model->display.width, c.width);
        EXPECT_EQ(model->display.height, c.height);
        EXPECT_EQ(model->display.refreshRate, 60u);
        EXPECT_STREQ(MeshNameFor(c.spec), c.mesh);
    }
    // Lookup matches whole names only: neither a longer name nor a prefix finds a model.
    EXPECT_EQ(FindHmdModel("Rev1A"), nullptr);  // only the lens family names are models
    EXPECT_EQ(FindHmdModel("Rev"), nullptr);
    EXPECT_EQ(FindHmdModel(HmdSpec_Unknown), nullptr);
    // An unknown spec still gets a non-null mesh name, a fixed error string.
    EXPECT_STREQ(MeshNameFor(HmdSpec_Unknown), "unknown_mesh_name-InternalError");
}

}  // namespace
}  // namespace qarnix
