// The user-input singleton seen from outside: exported file functions, the
// C lookup table, relative paths and the hand-over from the tracking sources.
#include <gtest/gtest.h>

#include <string>

#include "input/description_file.h"
#include "input/device_description.h"
#include "input/publish_input.h"
#include "input/user_input_impl.h"
#include "input/user_input_service.h"
#include "input_test_support.h"
#include "qarnix/sdk.h"
#include "qarnix/user_input.h"
#include "sdk/sdk_state.h"
#include "sdk/services.h"

namespace qarnix {
namespace {

// Device 4101 has a float trigger and a menu button. The steps in
// PhaseSpaceInputReachesTheDeviceNamedByItsId show what decodes from it: the trigger reads as
// pressed for first words 0xFF00 and 0x8000 but not 0x7F00, and the menu follows the second word's
// value of 1 or 0.
const char* const kWandDescription =
    R"({"input": {"id": 4101, "list": [{"name": "trigger", "bits": [65280, 0], "type": "float"},
                                       {"name": "menu", "bits": [0, 1]}]}})";

// Leaves no singleton and no directories behind.
class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Runs both before and after each test, so no test inherits a user-input service, a tracking
    // service or a devices directory from the one before it.
    static void Reset() {
        sdk::DestroySingleton(ComponentType_UserInput);
        sdk::DestroySingleton(ComponentType_Tracking);
        sdk::ClearDirectories();
    }
    // Makes a test's own service the one the hand-over functions reach, while it lives.
    struct Installed {
        // The destructor empties the slot again, so the slot never points at a destroyed stack
        // service. Each test declares it after its service, which makes it the first of the two to
        // be destroyed.
        explicit Installed(IVRUserInput& service) { sdk::ServiceSlot(ComponentType_UserInput).store(&service); }
        ~Installed() { sdk::ServiceSlot(ComponentType_UserInput).store(nullptr); }
    };

    // Its constructor points APPDATA and XDG_RUNTIME_DIR into a fresh per-test directory, and its
    // destructor deletes that directory.
    test::TempDir dir_;
    test::LogCapture log_;
};

TEST_F(HandOverTest, ExportedAddRegistersWithTheSingleton) {
    const std::string path = dir_.Write("wand.json", kWandDescription);
    // Starts at 5 so that the expected 0 proves the call wrote the id. It is 0 because the
    // exported add creates a fresh singleton, whose first id is 0.
    uint32_t deviceId = 5;
    ASSERT_TRUE(AddInputDeviceFromFile(path.c_str(), deviceId));
    EXPECT_EQ(deviceId, 0u);
    IVRUserInput* service = ExistingUserInput();
    ASSERT_NE(service, nullptr);
    // VRUserInput hands back the instance the exported add created and does not build a second
    // one.
    EXPECT_EQ(service, VRUserInput());
    // The device is registered under its description's id as text ("4101"), so adding the same
    // file again collides with that name.
    EXPECT_FALSE(AddInputDeviceFromFile(path.c_str(), deviceId)) << "the name exists";

    uint32_t count = 1;
    IVRUserInput::InputDeviceEntry entry;
    ASSERT_EQ(service->ListInputDevices(&entry, &count), VRUserInputError_None);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(entry.name, "4101");
    sdk::DestroySingleton(ComponentType_UserInput);
    // ExistingUserInput only reports an existing instance, so it gives null once the singleton is
    // destroyed.
    EXPECT_EQ(ExistingUserInput(), nullptr);
}

TEST_F(HandOverTest, ButtonStateUpdatesTheTrackingServiceOnlyForValidSlots) {
    IVRUserInput* service = VRUserInput();
    ASSERT_NE(service, nullptr);
    uint32_t deviceId = 0;
    ASSERT_EQ(service->AddInputDevice("4101", &deviceId), VRUserInputError_None);
    IVRUserInput::ButtonState state;
    // kInputButtonSlotCount is one past the last slot. It is rejected before the tracking update
    // runs, so no tracking service appears in its slot.
    EXPECT_EQ(service->GetButtonState(deviceId, kInputButtonSlotCount, &state), VRUserInputError_InvalidButton);
    EXPECT_EQ(sdk::ServiceSlot(ComponentType_Tracking).load(), nullptr) << "tracking untouched";
    // A valid slot runs the tracking update, and afterwards a tracking service occupies the
    // tracking slot.
    EXPECT_EQ(service->GetButtonState(deviceId, 0, &state), VRUserInputError_None);
    EXPECT_NE(sdk::ServiceSlot(ComponentType_Tracking).load(), nullptr);
}

TEST_F(HandOverTest, LookupTableHoldsTheExportedAdd) {
    // The C lookup table resolves the exported name to the function's own address.
    EXPECT_EQ(GetSDKProcAddress("AddInputDeviceFromFile"), reinterpret_cast<void*>(&AddInputDeviceFromFile));
}

TEST_F(HandOverTest, RelativePathsAreCompletedWithTheDevicesDirectory) {
    const std::string devices = (dir_.path() / "Devices").string() + "/";
    // Written inside the Devices directory, so the absolute path names a real description file.
    const std::string absolute = dir_.Write("Devices/wand.json", kWandDescription);
    struct PathCase {
        const char* path;
        bool withDirectory;
        // An empty string means the path is expected back unchanged, as for absolute paths.
        const char* file;  // null: none
    };
    // 300 characters long; it resolves to nothing even when a devices directory is set.
    const std::string tooLong(300, 'x');
    const PathCase cases[] = {
        {"wand.json", true, "wand.json"},
        {"sub/wand.json", true, "sub/wand.json"},
        {absolute.c_str(), false, ""},
        {absolute.c_str(), true, ""},
        {"wand.json", false, nullptr},
        {tooLong.c_str(), true, nullptr},
        {nullptr, true, nullptr},
    };
    for (const PathCase& c : cases) {
        // Set again on each pass, because an earlier case may have cleared the directories.
        if (c.withDirectory) sdk::SetDirectories(devices, "", "");
        else sdk::ClearDirectories();
        const auto file = ResolveDescriptionPath(c.path, "test");
        const std::string label = c.path ? c.path : "(null)";
        if (c.file == nullptr) {
            EXPECT_FALSE(file.has_value()) << label;
        } else {
            ASSERT_TRUE(file.has_value()) << label;
            // For a relative path the file name is appended to the devices directory, which
            // already ends in "/": "wand.json" becomes ".../Devices/wand.json".
            EXPECT_EQ(*file, *c.file ? devices + c.file : std::string(c.path)) << label;
        }
    }

    sdk::SetDirectories(devices, "", "");
    // Preset to Lighthouse so that the switch to PhaseSpace is visible. kWandDescription names no
    // system, and it still reads as PhaseSpace.
    ETrackingSystem system = TrackingSystem_Lighthouse;
    EXPECT_TRUE(IsInputDevice("wand.json", system));
    EXPECT_EQ(system, TrackingSystem_PhaseSpace);
    uint32_t deviceId = 0;
    EXPECT_TRUE(AddInputDeviceFromFile("wand.json", deviceId));
    sdk::ClearDirectories();
    // Without a devices directory, a relative name cannot be resolved, so the file no longer
    // counts as an input device.
    EXPECT_FALSE(IsInputDevice("wand.json", system));
}

TEST_F(HandOverTest, PhaseSpaceInputReachesTheDeviceNamedByItsId) {
    // Published before any service exists. The hand-over only reaches an installed service and
    // never creates one.
    PublishInput(4101, Pose{}, {0xFF00, 1});  // no service yet: nothing happens
    EXPECT_EQ(ExistingUserInput(), nullptr) << "the hand-over never creates the service";

    VRUserInputImpl service([] {});
    // From here on, PublishInput reaches this local instance instead of a singleton.
    const Installed installed(service);
    uint32_t deviceId = 0;
    ASSERT_EQ(AddInputDeviceFromFileTo(service, dir_.Write("wand.json", kWandDescription).c_str(), deviceId),
              VRUserInputError_None);

    struct Step {
        RawInput raw;
        uint8_t trigger;
        uint8_t triggerChanged;
        uint8_t menu;
    };
    // Step 1 presses the trigger and changes it. Step 2 keeps it pressed, so changed is 0. Step 3
    // releases it, so changed is 1, and clears the menu's second word.
    const Step steps[] = {
        {{0xFF00, 1}, 1, 1, 1},
        {{0x8000, 1}, 1, 0, 1},
        {{0x7F00, 0}, 0, 1, 0},
    };
    for (const Step& s : steps) {
        PublishInput(4101, Pose{}, s.raw);
        IVRUserInput::ButtonState trigger;
        IVRUserInput::ButtonState menu;
        ASSERT_EQ(service.GetButtonState(deviceId, IVRUserInput::Button_Trigger, &trigger), VRUserInputError_None);
        ASSERT_EQ(service.GetButtonState(deviceId, IVRUserInput::Button_Menu, &menu), VRUserInputError_None);
        EXPECT_EQ(trigger.pressed, s.trigger);
        EXPECT_EQ(trigger.changed, s.triggerChanged);
        EXPECT_EQ(menu.pressed, s.menu);
    }
    // No device is registered under 4102. The call must simply return, and nothing about the
    // service is checked afterwards.
    PublishInput(4102, Pose{}, {~0ull, ~0ull});  // an unknown device is ignored
}

TEST_F(HandOverTest, LighthouseInputReachesTheDeviceNamedBySerial) {
    const LighthouseButtons buttons = {true, false, false, true};
    // This publish, made while no service is installed, leaves no state behind. That is why the
    // later read sees changed set.
    PublishLighthouseInput("LHR-77", Pose{}, buttons);
    EXPECT_EQ(ExistingUserInput(), nullptr) << "the hand-over never creates the service";

    VRUserInputImpl service([] {});
    const Installed installed(service);
    uint32_t deviceId = 0;
    // "system": "lighthouse" makes the description register under its name, the serial "LHR-77",
    // instead of under a numeric id.
    const std::string path = dir_.Write("lh.json", R"({"input": {"system": "lighthouse", "name": "LHR-77"}})");
    ASSERT_EQ(AddInputDeviceFromFileTo(service, path.c_str(), deviceId), VRUserInputError_None);
    PublishLighthouseInput("LHR-77", Pose{}, buttons);
    // A null serial is ignored. If it counted as a second update with the same buttons, changed
    // would read 0 instead of 1.
    PublishLighthouseInput(nullptr, Pose{}, buttons);
    // The four booleans land in slots 0 to 3, so slots 0 and 3 are pressed. The remaining slots
    // stay clear.
    const uint8_t expected[kInputButtonSlotCount] = {1, 0, 0, 1, 0, 0, 0, 0};
    for (uint32_t slot = 0; slot < kInputButtonSlotCount; ++slot) {
        IVRUserInput::ButtonState state;
        ASSERT_EQ(service.GetButtonState(deviceId, slot, &state), VRUserInputError_None);
        EXPECT_EQ(state.pressed, expected[slot]) << slot;
        EXPECT_EQ(state.changed, expected[slot]) << slot;
    }
}

}  // namespace
}  // namespace qarnix
