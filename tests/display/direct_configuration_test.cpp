// Direct-mode set-up against the simulated driver: every failure with its message, waits,
// presents and late-latch objects.
#include "rendering/display_texts.h"
#include "rendering/vr_direct_configuration.h"
#include "tests/display/display_fixture.h"

namespace qarnix::display_test {
namespace {

using framework::DisplayOperation;
namespace texts = display_texts;

// Messages print the status as a 32-bit hex value, so -1 appears as 0xffffffff, -3 as 0xfffffffd
// and -4 as 0xfffffffc.
constexpr platform::DisplayStatus kFailure = -1;

// The default ids 1 and 2 are the two displays the fixture's driver provides.
DisplayConfiguration TwoPanels(uint32_t left = 1, uint32_t right = 2) {
    DisplayConfiguration c;
    c.displayWidth = kWidth;
    c.displayHeight = kHeight;
    c.refreshRateHz = 60;
    c.leftDisplayId = left;
    c.rightDisplayId = right;
    return c;
}

class DirectConfigurationTest : public DisplayTest {};

// Each entry pairs an operation to fail, the status it returns, and the report text expected for
// it.
struct SetupFault {
    DisplayOperation operation;
    platform::DisplayStatus status;
    const char* message;  // null: the set-up succeeds
};

TEST_F(DirectConfigurationTest, EachSetupFailureIsReportedAndReleasesTheDisplays) {
    // Every entry here has a message, so each injected fault must make the set-up invalid. Some
    // entries check the exact formatted text, while others use the shared texts.
    const SetupFault faults[] = {
        {DisplayOperation::EnumerateDisplays, kFailure, texts::kEnumerate},
        {DisplayOperation::GetDisplayHandle, kFailure, texts::kDisplayHandle},
        {DisplayOperation::AcquireDisplay, kFailure, "Failed to acquire display access with NVerror=0xffffffff."},
        {DisplayOperation::CreateSurface, -3, "Failed to create private surface with NVerror=0xfffffffd."},
        {DisplayOperation::SetMode, kFailure, "Failed to set mode with NVerror=0xffffffff."},
        {DisplayOperation::GetPresentWaitable, kFailure, texts::kPresentWaitable},
        {DisplayOperation::GetVBlankWaitable, -4, "Failed to get vsync waitable object with status=0xfffffffc."},
        {DisplayOperation::QueryFrameNotificationSupport, kFailure, texts::kNotificationsUnsupported},
        {DisplayOperation::CreateFrameNotification, kFailure, texts::kCreateNotification},
        {DisplayOperation::OpenSurfaceTexture, kFailure, texts::kAddBackbuffer},
    };
    for (const SetupFault& fault : faults) {
        // The trace tags any failure with the number of the faulted operation.
        SCOPED_TRACE(static_cast<int>(fault.operation));
        collector_.reports.clear();
        // The fault stays in force until it is set back to kDisplayOk after the configuration is
        // gone.
        driver_->InjectFault(fault.operation, fault.status);
        {
            // The configuration is scoped so that its destructor runs before the release check.
            VrDirectConfiguration configuration(*renderer_, TwoPanels(), *driver_);
            EXPECT_EQ(configuration.IsValid(), fault.message == nullptr);
            if (fault.message) {
                EXPECT_TRUE(Reported(fault.message)) << fault.message;
            }
        }
        driver_->InjectFault(fault.operation, platform::kDisplayOk);
        // A zero timeout means the displays must already be released once the failed configuration
        // is destroyed.
        EXPECT_TRUE(driver_->WaitDisplaysReleased(0));
    }
    // A driver that reports notifications as unsupported, with no failing status, fails with the
    // same message as a failing query.
    driver_->SetFrameNotificationsUnsupported(true);
    collector_.reports.clear();
    VrDirectConfiguration unsupported(*renderer_, TwoPanels(), *driver_);
    EXPECT_FALSE(unsupported.IsValid());
    EXPECT_TRUE(Reported(texts::kNotificationsUnsupported));
}

// A display this process holds already is taken as acquired.
TEST_F(DirectConfigurationTest, ADisplayAlreadyHeldCountsAsAcquired) {
    platform::DisplayHandle handle = 0;
    ASSERT_EQ(driver_->GetDisplayHandle(1, &handle), platform::kDisplayOk);
    // The renderer acquires display 1 before the configuration does, yet the set-up still
    // succeeds.
    ASSERT_EQ(driver_->AcquireDisplay(renderer_.get(), handle), platform::kDisplayOk);
    VrDirectConfiguration configuration(*renderer_, TwoPanels(), *driver_);
    EXPECT_TRUE(configuration.IsValid());
}

// A display that the background process names but the driver does not have.
TEST_F(DirectConfigurationTest, AConfiguredDisplayTheDriverLacksFailsTheSetup) {
    // In the first case only the right display is unknown to the driver; in the second, both are.
    // Each case reports the enumerate text.
    for (const DisplayConfiguration& c : {TwoPanels(1, 9), TwoPanels(7, 8)}) {
        collector_.reports.clear();
        VrDirectConfiguration configuration(*renderer_, c, *driver_);
        EXPECT_FALSE(configuration.IsValid());
        EXPECT_TRUE(Reported(texts::kEnumerate));
    }
    // Displays acquired before the failure, such as display 1 in the first case, must be released
    // again.
    EXPECT_TRUE(driver_->WaitDisplaysReleased(0));
}

TEST_F(DirectConfigurationTest, WaitsTimeOutWithTheirMessagesWhileADisplayIsStopped) {
    VrDirectConfiguration configuration(*renderer_, TwoPanels(), *driver_);
    ASSERT_TRUE(configuration.IsValid());
    // Display 0 has a render target at index 1 but none at index 2.
    EXPECT_NE(configuration.RenderTarget(0, 1), framework::kInvalidId);
    EXPECT_EQ(configuration.RenderTarget(0, 2), framework::kInvalidId);
    EXPECT_TRUE(configuration.WaitForEvent(kDisplayEventFrameNotification, 0, kWaitMs));
    driver_->StopDisplay(1);
    // A zero-timeout wait consumes any signal left pending from before the stop. Its result is
    // ignored because it can be either value.
    configuration.WaitForEvent(kDisplayEventFrameNotification, 0, 0);  // a signal from before the stop
    // With display 1 stopped, a 20 ms wait spans two 10 ms periods with no signal, so it fails and
    // reports the timeout.
    EXPECT_FALSE(configuration.WaitForEvent(kDisplayEventFrameNotification, 0, 20));
    EXPECT_TRUE(Reported(texts::kNotificationTimeout));
    EXPECT_FALSE(configuration.WaitForEvent(kDisplayEventPresent, 0, 20));
    EXPECT_TRUE(Reported(texts::kPresentTimeout));
    // An unknown display index is ignored.
    collector_.reports.clear();
    // Display index 2 is unknown: the wait returns false and nothing is reported, and Present on
    // index 5 reports nothing either.
    EXPECT_FALSE(configuration.WaitForEvent(kDisplayEventPresent, 2, 20));
    configuration.Present(5, 0, 0);
    EXPECT_TRUE(collector_.reports.empty());
}

TEST_F(DirectConfigurationTest, PresentNotificationAndLateLatchFailuresAreReported) {
    VrDirectConfiguration configuration(*renderer_, TwoPanels(), *driver_);
    ASSERT_TRUE(configuration.IsValid());
    // A present status of -2 appears in the message as 0xfffffffe.
    driver_->InjectFault(DisplayOperation::Present, -2);
    configuration.Present(0, 2, 0);
    EXPECT_TRUE(Reported("Failed to present surface, with error=0xfffffffe."));
    driver_->InjectFault(DisplayOperation::Present, platform::kDisplayOk);

    EXPECT_TRUE(configuration.UpdatePeriodicFrameNotification(0, 3));
    driver_->InjectFault(DisplayOperation::UpdateFrameNotification, kFailure);
    // The same call that succeeded on display 0 now fails on display 1 under the injected fault,
    // and the failure is reported.
    EXPECT_FALSE(configuration.UpdatePeriodicFrameNotification(1, 3));
    EXPECT_TRUE(Reported(texts::kUpdateNotification));

    // Only the first two sizes are set; the other 31 are zero. A request for 2 buffers succeeds,
    // while a request for all 33 fails with a report.
    const uint32_t sizes[33] = {128, 64};
    EXPECT_TRUE(configuration.CreateLateLatchObject(1, sizes, 2));
    platform::LateLatchObject* first = configuration.GetLateLatchObject(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->BufferSize(0), 128u);
    EXPECT_FALSE(configuration.CreateLateLatchObject(1, sizes, 33));
    EXPECT_TRUE(Reported(texts::kCreateLateLatch));
    // Only display 1 was given a late-latch object, and index 2 is not a display at all.
    EXPECT_EQ(configuration.GetLateLatchObject(0), nullptr);
    EXPECT_EQ(configuration.GetLateLatchObject(2), nullptr);

    platform::VBlankStatistics left, right;
    // A notification on display 1 is waited for before GetStatistics is called, and the left rate
    // comes out as the driver's 100 Hz, not the configured 60.
    EXPECT_TRUE(configuration.WaitForEvent(kDisplayEventFrameNotification, 1, kWaitMs));
    EXPECT_TRUE(configuration.GetStatistics(&left, &right));
    EXPECT_FLOAT_EQ(left.refreshRateHz, static_cast<float>(kRefreshHz));
}

}  // namespace
}  // namespace qarnix::display_test
