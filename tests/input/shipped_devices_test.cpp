// The example input device descriptions of the SDK tree read and decode.
#include <gtest/gtest.h>

#include <string>

#include "input/decode_input.h"
#include "input/device_description.h"
#include "input/user_input_impl.h"
#include "input_test_support.h"

namespace qarnix {
namespace {

// QARNIX_SDK_DIR comes from the build. The trailing "/" lets file names be appended directly.
const std::string kDevicesDir = std::string(QARNIX_SDK_DIR) + "/SDK_Assets/InputDevices/";

TEST(ShippedDevicesTest, PhaseSpaceWandMapsAllFourButtons) {
    test::LogCapture log;
    const std::string path = kDevicesDir + "PhaseSpaceWand.json";
    // Preset to the other system so that the expected value proves IsInputDevice wrote it.
    ETrackingSystem system = TrackingSystem_Lighthouse;
    ASSERT_TRUE(IsInputDevice(path.c_str(), system));
    EXPECT_EQ(system, TrackingSystem_PhaseSpace);

    VRUserInputImpl service([] {});
    uint32_t deviceId = 0;
    ASSERT_EQ(AddInputDeviceFromFileTo(service, path.c_str(), deviceId), VRUserInputError_None);
    // The shipped description must register without a single warning line in the "User Input"
    // category.
    EXPECT_EQ(log.CountLevel("WARNING"), 0);
    IVRUserInput::InputDeviceEntry entry;
    uint32_t count = 1;
    ASSERT_EQ(service.ListInputDevices(&entry, &count), VRUserInputError_None);
    // Listed under its numeric id as text, "1".
    EXPECT_STREQ(entry.name, "1");

    // Trigger byte 1 fully pulled, trackpad and grip bits set, menu clear.
    const auto state = DecodeInput(1, Pose{}, {0xFF05, 0});
    // First word 0xFF05: the full trigger byte gives value 1.0. The low bits set trackpad and grip
    // and leave menu clear.
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Trigger].value, 1.0f);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Trigger].pressed, 1);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Trackpad].pressed, 1);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Menu].pressed, 0);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Grip].pressed, 1);
}

TEST(ShippedDevicesTest, LighthouseControllerRegistersByName) {
    const std::string path = kDevicesDir + "LighthouseController.json";
    // Preset to PhaseSpace so that the switch to Lighthouse is visible.
    ETrackingSystem system = TrackingSystem_PhaseSpace;
    ASSERT_TRUE(IsInputDevice(path.c_str(), system));
    EXPECT_EQ(system, TrackingSystem_Lighthouse);
    VRUserInputImpl service([] {});
    uint32_t deviceId = 0;
    EXPECT_EQ(AddInputDeviceFromFileTo(service, path.c_str(), deviceId), VRUserInputError_None);
}

}  // namespace
}  // namespace qarnix
