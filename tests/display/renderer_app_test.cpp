// The renderer application in direct mode on a headless machine.
#include <atomic>
#include <cstdlib>

#include "rendering/display_texts.h"
#include "rendering/vr_configuration.h"
#include "rendering/vr_renderer_app.h"
#include "tests/display/display_fixture.h"

namespace qarnix::display_test {
namespace {

namespace texts = display_texts;

// Counts how often shutdown asks whether the displays are free.
class CountingDriver : public framework::SimulatedDisplayDriver {
public:
    CountingDriver() : SimulatedDisplayDriver(TwoDisplays()) {}
    // Counts each call before forwarding it unchanged, so the application sees the usual answer
    // while the test can check afterwards how many times shutdown asked.
    bool WaitDisplaysReleased(uint32_t timeoutMs) override {
        ++releaseWaits;
        return SimulatedDisplayDriver::WaitDisplaysReleased(timeoutMs);
    }
    // Atomic so the test's load() reads the count without a data race, whichever thread made the
    // calls.
    std::atomic<int> releaseWaits{0};
};

class RendererAppTest : public ::testing::Test {
protected:
    // Unsetting DISPLAY leaves the application no X server, so direct mode runs without a mirror
    // window; routing the log sink to collector_ lets Reported() search every message the test
    // provokes.
    void SetUp() override {
        // Saved only when the variable exists; an empty savedDisplay_ makes TearDown leave DISPLAY
        // unset.
        if (const char* display = std::getenv("DISPLAY")) savedDisplay_ = display;
        unsetenv("DISPLAY");  // headless: no mirror window
        framework::SetLogSink(&collector_);
    }
    void TearDown() override {
        // The sink is detached before collector_ is destroyed with the fixture, so later logging
        // cannot reach a dead collector.
        framework::SetLogSink(nullptr);
        if (!savedDisplay_.empty()) setenv("DISPLAY", savedDisplay_.c_str(), 1);
    }
    // Matches a substring of each report's text (its second member), so a message that adds detail
    // around the expected text still counts.
    bool Reported(const std::string& text) const {
        return std::any_of(collector_.reports.begin(), collector_.reports.end(),
                           [&](const auto& report) { return report.second.find(text) != std::string::npos; });
    }
    // Fixture width and height at 60 Hz plus the left, right and single surface indices; in the
    // cases below 0 stands for a surface that is not asked for.
    static DisplayConfiguration Config(uint32_t left, uint32_t right, uint32_t single) {
        return {kWidth, kHeight, 60, left, right, single};
    }
    ReportCollector collector_;
    std::string savedDisplay_;
    // Each test's applications are locals in the test body that hold a pointer to this driver, so
    // they are gone before the fixture destroys it.
    CountingDriver driver_;
};

TEST_F(RendererAppTest, SetupRefusesASingleSurfaceTogetherWithLeftOrRight) {
    struct Case {
        uint32_t left, right, single;
        bool accepted;
    };
    // Single together with left and right, with left only or with right only is refused; left plus
    // right without single, or single alone, is accepted.
    for (const Case& c : {Case{5, 6, 7, false}, Case{5, 0, 7, false}, Case{0, 6, 7, false}, Case{5, 6, 0, true},
                          Case{0, 0, 7, true}}) {
        // A fresh application per case, so an accepted Setup in one case cannot affect the next.
        VRRendererApp app(&driver_);
        EXPECT_EQ(app.Setup(Config(c.left, c.right, c.single), kDisplayModeDirect), c.accepted)
            << c.left << " " << c.right << " " << c.single;
    }
}

TEST_F(RendererAppTest, InitNeedsAModeAndAWorkingConfiguration) {
    VRRendererApp app(&driver_);
    // Init before any Setup fails and reports that no mode was chosen.
    EXPECT_FALSE(app.Init());
    EXPECT_TRUE(Reported(texts::kNoMode));
    // Setup accepts the left/right pair 1 and 3, but Init fails during enumeration and reports the
    // configuration invalid.
    ASSERT_TRUE(app.Setup(Config(1, 3, 0), kDisplayModeDirect));
    EXPECT_FALSE(app.Init());
    EXPECT_TRUE(Reported(texts::kEnumerate));
    EXPECT_TRUE(Reported(texts::kConfigurationInvalid));
    // Shutdown after a failed Init must still leave every display free, which the zero-timeout
    // wait confirms at once.
    app.Shutdown();
    EXPECT_TRUE(driver_.WaitDisplaysReleased(0));
}

// Shutdown releases the displays and asks the driver once whether they are free, instead of
// holding the application for a fixed pause.
TEST_F(RendererAppTest, DirectModeInitGivesTwoDisplaysAndShutdownReleasesThem) {
    VRRendererApp app(&driver_);
    ASSERT_TRUE(app.Setup(Config(1, 2, 0), kDisplayModeDirect));
    ASSERT_TRUE(app.Init());
    ASSERT_NE(app.GetRenderer(), nullptr);
    ASSERT_NE(app.Configuration(), nullptr);
    EXPECT_TRUE(app.Configuration()->IsDirect());
    EXPECT_TRUE(app.Configuration()->HasSurface(kDisplayIndexLeft));
    EXPECT_TRUE(app.Configuration()->HasSurface(kDisplayIndexRight));
    EXPECT_TRUE(driver_.IsAcquired(1));
    // With no main window in direct mode, showing, hiding and presenting it all fail.
    EXPECT_FALSE(app.ShowMainWindow());
    EXPECT_FALSE(app.HideMainWindow());
    EXPECT_FALSE(app.PresentMainWindow());
    app.Shutdown();
    EXPECT_FALSE(driver_.IsAcquired(1));
    EXPECT_FALSE(driver_.IsAcquired(2));
    // Exactly one release check during shutdown, rather than a polling loop or a fixed delay.
    EXPECT_EQ(driver_.releaseWaits.load(), 1);
    EXPECT_EQ(app.GetRenderer(), nullptr);
    app.Shutdown();  // a second shutdown does nothing
    // The count stays at 1, so the second shutdown did not reach the driver again.
    EXPECT_EQ(driver_.releaseWaits.load(), 1);
}

}  // namespace
}  // namespace qarnix::display_test
