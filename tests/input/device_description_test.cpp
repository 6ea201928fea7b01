// Input device description files: results, systems, mapping warnings, re-reading.
#include <gtest/gtest.h>

#include <string>

#include "input/decode_input.h"
#include "input/device_description.h"
#include "input/input_mapping.h"
#include "input/user_input_impl.h"
#include "input_test_support.h"

namespace qarnix {
namespace {

struct DescriptionCase {
    const char* name;
    // Files are otherwise written with this text before each case runs.
    const char* text;  // null: the file does not exist
    EVRUserInputError addResult;
    bool isInputDevice;
    // 0 and 3 go with phasespace and lighthouse. -1 is the sentinel left when the file is not an
    // input device.
    int32_t system;
    uint32_t devices = 0;  // registered afterwards
};

// Rules shown by the cases: a missing system means phasespace, and system names are case
// sensitive. A phasespace id must be a non-negative whole number below 2^32, so 4294967296 fails.
// Lighthouse needs a text name. Comments make the file invalid JSON. A phasespace file without a
// list still registers its device but reports an invalid description.
const DescriptionCase kDescriptionCases[] = {
    {"PhaseSpace", R"({"input": {"system": "phasespace", "id": 3101, "list": []}})", VRUserInputError_None, true, 0, 1},
    {"SystemAbsentMeansPhaseSpace", R"({"input": {"id": 3102, "list": []}})", VRUserInputError_None, true, 0, 1},
    {"Lighthouse", R"({"input": {"system": "lighthouse", "name": "LHR-0A1B2C3D"}})", VRUserInputError_None, true, 3, 1},
    {"UnknownSystem", R"({"input": {"system": "optical", "id": 3103, "list": []}})", VRUserInputError_InvalidParameter,
     true, 4},
    {"SystemNotAText", R"({"input": {"system": 3, "id": 3104, "list": []}})", VRUserInputError_InvalidParameter, true,
     4},
    {"SystemCaseMatters", R"({"input": {"system": "Lighthouse", "name": "x"}})", VRUserInputError_InvalidParameter,
     true, 4},
    {"PhaseSpaceWithoutId", R"({"input": {"list": []}})", VRUserInputError_InvalidDescription, true, 0},
    {"PhaseSpaceIdNotANumber", R"({"input": {"id": "12", "list": []}})", VRUserInputError_InvalidDescription, true, 0},
    {"PhaseSpaceIdNegative", R"({"input": {"id": -4, "list": []}})", VRUserInputError_InvalidDescription, true, 0},
    {"PhaseSpaceIdFraction", R"({"input": {"id": 2.5, "list": []}})", VRUserInputError_InvalidDescription, true, 0},
    {"PhaseSpaceIdTooLarge", R"({"input": {"id": 4294967296, "list": []}})", VRUserInputError_InvalidDescription,
     true, 0},
    // The device is registered before its mappings are found missing.
    {"PhaseSpaceWithoutList", R"({"input": {"id": 3105}})", VRUserInputError_InvalidDescription, true, 0, 1},
    {"LighthouseWithoutName", R"({"input": {"system": "lighthouse"}})", VRUserInputError_InvalidDescription, true, 3},
    {"LighthouseNameNotAText", R"({"input": {"system": "lighthouse", "name": 12}})",
     VRUserInputError_InvalidDescription, true, 3},
    {"NoInputObject", R"({"device": {"id": 3106}})", VRUserInputError_InvalidDescription, false, -1},
    {"InputNotAnObject", R"({"input": 5})", VRUserInputError_InvalidDescription, false, -1},
    {"RootNotAnObject", R"([{"input": {}}])", VRUserInputError_InvalidDescription, false, -1},
    {"NotJson", "input: phasespace", VRUserInputError_InvalidDescription, false, -1},
    {"CommentsAreNotJson", "// wand\n{\"input\": {\"id\": 3107, \"list\": []}}", VRUserInputError_InvalidDescription,
     false, -1},
    {"EmptyFile", "", VRUserInputError_InvalidDescription, false, -1},
    {"Missing", nullptr, VRUserInputError_InvalidDescription, false, -1},
};

class DescriptionCaseTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionCaseTest, ReadsTheDescription) {
    const DescriptionCase& c = GetParam();
    test::TempDir dir;
    test::LogCapture log;
    // The missing case points at a name in the temporary directory that is never written.
    const std::string path = c.text != nullptr ? dir.Write("device.json", c.text) : (dir.path() / "none.json").string();

    // Starting from -1 shows whether IsInputDevice wrote a system at all.
    ETrackingSystem system = static_cast<ETrackingSystem>(-1);
    EXPECT_EQ(IsInputDevice(path.c_str(), system), c.isInputDevice);
    EXPECT_EQ(static_cast<int32_t>(system), c.system);

    VRUserInputImpl service([] {});
    // The 77 sentinel shows the output id is written, as 0, only when a device was registered.
    uint32_t deviceId = 77;
    EXPECT_EQ(AddInputDeviceFromFileTo(service, path.c_str(), deviceId), c.addResult);
    uint32_t count = 0;
    ASSERT_EQ(service.ListInputDevices(nullptr, &count), VRUserInputError_None);
    EXPECT_EQ(count, c.devices);
    EXPECT_EQ(deviceId, c.devices == 1 ? 0u : 77u);
}

INSTANTIATE_TEST_SUITE_P(Files, DescriptionCaseTest, ::testing::ValuesIn(kDescriptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Decodes all-ones raw input with the mappings now held for an input id.
IVRUserInput::ControllerState DecodeAllOnes(uint32_t inputId) { return DecodeInput(inputId, Pose{}, {~0ull, ~0ull}); }

// Each bad entry sits between two valid ones. It produces exactly one warning and the valid
// entries are kept in order. Names are matched in lower case only, so "Trigger" is rejected, and a
// non-object entry is reported as having no name.
TEST(DescriptionMappingTest, SkippedEntriesWarnAndKeepTheOthers) {
    struct EntryCase {
        const char* entry;
        const char* warning;
    };
    const EntryCase cases[] = {
        {R"({"name": "joystick", "bits": [1, 0]})", "Name field is unrecognized, ignoring this input mapping."},
        {R"({"name": "Trigger", "bits": [1, 0]})", "Name field is unrecognized, ignoring this input mapping."},
        {R"({"bits": [1, 0]})", "Name field not specified, ignoring this input mapping."},
        {R"({"name": "menu"})", "Bits field not specified, ignoring this input mapping."},
        {R"(7)", "Name field not specified, ignoring this input mapping."},
    };
    test::TempDir dir;
    constexpr uint32_t kInputId = 3201;
    for (const EntryCase& c : cases) {
        test::LogCapture log;
        const std::string text = std::string(R"({"input": {"id": 3201, "list": [)") +
                                 R"({"name": "trigger", "bits": [256, 0]}, )" + c.entry +
                                 R"(, {"name": "grip", "bits": [0, 1], "type": "int"}]}})";
        const std::string path = dir.Write("device.json", text);
        VRUserInputImpl service([] {});
        uint32_t deviceId = 0;
        EXPECT_EQ(AddInputDeviceFromFileTo(service, path.c_str(), deviceId), VRUserInputError_None) << c.entry;
        EXPECT_EQ(log.Warnings(c.warning), 1) << c.entry;
        // Mappings are found by the id inside the file, and each iteration's add replaces the
        // table for that id even though every iteration uses a new service.
        const auto mappings = FindInputMappings(kInputId);
        ASSERT_TRUE(mappings.has_value());
        ASSERT_EQ(mappings->size(), 2u) << c.entry;
        EXPECT_EQ((*mappings)[0].button, IVRUserInput::Button_Trigger);
        EXPECT_EQ((*mappings)[0].mask0, 256u);
        EXPECT_EQ((*mappings)[1].button, IVRUserInput::Button_Grip);
        EXPECT_EQ((*mappings)[1].mask1, 1u);
        const auto state = DecodeAllOnes(kInputId);
        EXPECT_EQ(state.buttons[IVRUserInput::Button_Trigger].pressed, 1);
        EXPECT_EQ(state.buttons[IVRUserInput::Button_Menu].pressed, 0);
        EXPECT_EQ(state.buttons[IVRUserInput::Button_Grip].pressed, 1);
    }
}

TEST(DescriptionMappingTest, ElementTypesAndMasks) {
    struct TypeCase {
        const char* mapping;
        InputElementType type;
        uint64_t mask0;
        uint64_t mask1;
        const char* warning;  // null: none
    };
    // Traced: type defaults to int, and an unknown or differently cased type warns and falls back
    // to int. Masks keep the low 32 bits: -1 and 4294967295 both give 0xFFFFFFFF, 2^32 gives 0,
    // and 2^33 + 1 gives 1. A single element leaves mask1 at 0. Non-numbers, out-of-range values
    // and an object instead of an array give 0. Fractions truncate, so 1.5 gives 1.
    const TypeCase cases[] = {
        {R"({"name": "trigger", "bits": [65280, 0], "type": "float"})", InputElementType::Float, 65280, 0, nullptr},
        {R"({"name": "trigger", "bits": [65280, 0], "type": "int"})", InputElementType::Integer, 65280, 0, nullptr},
        {R"({"name": "trigger", "bits": [65280, 0]})", InputElementType::Integer, 65280, 0, nullptr},
        {R"({"name": "trigger", "bits": [65280, 0], "type": "double"})", InputElementType::Integer, 65280, 0,
         "Element type \"double\" is invalid. Defaulting to int."},
        {R"({"name": "trigger", "bits": [65280, 0], "type": "Float"})", InputElementType::Integer, 65280, 0,
         "Element type \"Float\" is invalid. Defaulting to int."},
        // Masks are 32-bit numbers widened with zeros.
        {R"({"name": "trigger", "bits": [-1, 4294967295]})", InputElementType::Integer, 0xFFFFFFFFu, 0xFFFFFFFFu,
         nullptr},
        {R"({"name": "trigger", "bits": [4294967296, 8589934593]})", InputElementType::Integer, 0, 1, nullptr},
        {R"({"name": "trigger", "bits": [15]})", InputElementType::Integer, 15, 0, nullptr},
        {R"({"name": "trigger", "bits": ["15", null]})", InputElementType::Integer, 0, 0, nullptr},
        {R"({"name": "trigger", "bits": [256.0, 1.5]})", InputElementType::Integer, 256, 1, nullptr},
        {R"({"name": "trigger", "bits": [1e30, -1e30]})", InputElementType::Integer, 0, 0, nullptr},
        {R"({"name": "trigger", "bits": {"0": 1}})", InputElementType::Integer, 0, 0, nullptr},
    };
    test::TempDir dir;
    constexpr uint32_t kInputId = 3301;
    for (const TypeCase& c : cases) {
        test::LogCapture log;
        const std::string path =
            dir.Write("device.json", std::string(R"({"input": {"id": 3301, "list": [)") + c.mapping + "]}}");
        VRUserInputImpl service([] {});
        uint32_t deviceId = 0;
        EXPECT_EQ(AddInputDeviceFromFileTo(service, path.c_str(), deviceId), VRUserInputError_None) << c.mapping;
        const auto mappings = FindInputMappings(kInputId);
        ASSERT_TRUE(mappings.has_value());
        ASSERT_EQ(mappings->size(), 1u) << c.mapping;
        EXPECT_EQ((*mappings)[0].type, c.type) << c.mapping;
        EXPECT_EQ((*mappings)[0].mask0, c.mask0) << c.mapping;
        EXPECT_EQ((*mappings)[0].mask1, c.mask1) << c.mapping;
        if (c.warning != nullptr) EXPECT_EQ(log.Warnings(c.warning), 1) << c.mapping;
        else EXPECT_EQ(log.CountLevel("WARNING"), 0) << c.mapping;
    }
}

TEST(DescriptionMappingTest, InvalidTypeDecodesAsInteger) {
    test::TempDir dir;
    const std::string path = dir.Write(
        "device.json", R"({"input": {"id": 3401, "list": [{"name": "trackpad", "bits": [65280, 0], "type": "x"}]}})");
    VRUserInputImpl service([] {});
    uint32_t deviceId = 0;
    ASSERT_EQ(AddInputDeviceFromFileTo(service, path.c_str(), deviceId), VRUserInputError_None);
    // As an integer, the masked byte 0x7F reads 127 and counts as pressed; as a float it would
    // have been 127/255 and not pressed.
    const auto state = DecodeInput(3401, Pose{}, {0x7F00, 0});
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Trackpad].value, 127.0f);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Trackpad].pressed, 1);
}

// Adding the same input id again reports DeviceExists and leaves the output id untouched at 9, yet
// the edited mappings still replace the old ones. The device count stays at one.
TEST(DescriptionMappingTest, AddingTheSameDescriptionTwiceRereadsItsMappings) {
    test::TempDir dir;
    constexpr uint32_t kInputId = 3501;
    VRUserInputImpl service([] {});
    const std::string first = dir.Write(
        "wand.json", R"({"input": {"id": 3501, "list": [{"name": "menu", "bits": [1, 0]}]}})");
    uint32_t deviceId = 9;
    ASSERT_EQ(AddInputDeviceFromFileTo(service, first.c_str(), deviceId), VRUserInputError_None);
    EXPECT_EQ(deviceId, 0u);
    EXPECT_EQ(DecodeAllOnes(kInputId).buttons[IVRUserInput::Button_Menu].pressed, 1);

    // The edited description moves the button to the grip slot.
    const std::string second = dir.Write(
        "wand.json", R"({"input": {"id": 3501, "list": [{"name": "grip", "bits": [1, 0]}]}})");
    deviceId = 9;
    EXPECT_EQ(AddInputDeviceFromFileTo(service, second.c_str(), deviceId), VRUserInputError_DeviceExists);
    EXPECT_EQ(deviceId, 9u);
    const auto state = DecodeAllOnes(kInputId);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Menu].pressed, 0);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Grip].pressed, 1);
    uint32_t count = 0;
    ASSERT_EQ(service.ListInputDevices(nullptr, &count), VRUserInputError_None);
    EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace qarnix
