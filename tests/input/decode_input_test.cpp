// Raw-bit decoding of PhaseSpace input: mask cases, wide and spanning fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "input/decode_input.h"
#include "input/input_mapping.h"
#include "input_test_support.h"

namespace qarnix {
namespace {

constexpr uint64_t kAllOnes = ~0ull;
constexpr auto kInt = InputElementType::Integer;
constexpr auto kFloat = InputElementType::Float;

// Each case maps one field onto the trackpad slot through two 64-bit masks, one per raw word, and
// gives the expected value and pressed flag.
struct DecodeCase {
    const char* name;
    uint64_t mask0;
    uint64_t mask1;
    InputElementType type;
    RawInput raw;
    float value;
    uint8_t pressed;
    bool zeroWidthWarning = false;
};

// Traced: an 8-bit float field of 127 gives 127/255 and is not pressed, while 128 is pressed, so
// floats press above half scale. Integers press on any nonzero value. In the word-0-wins case the
// word-0 field (0x30 >> 4 = 3) is used and word 1 is dropped. In the spanning case word 1 supplies
// the high byte: 0x01 + (0x01 << 8) = 257. A 2^63 integer reads as about 9.223372e18.
const DecodeCase kDecodeCases[] = {
    {"IntBit8Set", 256, 0, kInt, {1ull << 8, 0}, 1.0f, 1},
    {"IntBit8Clear", 256, 0, kInt, {~(1ull << 8), kAllOnes}, 0.0f, 0},
    {"FloatByte255", 65280, 0, kFloat, {0xFFull << 8, 0}, 1.0f, 1},
    {"FloatByte127", 65280, 0, kFloat, {0x7Full << 8, 0}, 127.0f / 255.0f, 0},
    {"FloatByte128", 65280, 0, kFloat, {0x80ull << 8, 0}, 128.0f / 255.0f, 1},
    {"IntWord1LowNibble", 0, 15, kInt, {kAllOnes, 0xAull}, 10.0f, 1},
    {"IntWord1Ignored0", 0, 15, kInt, {kAllOnes, 0xF0ull}, 0.0f, 0},
    {"IntWord0WinsOverWord1", 0xF0, 0xF, kInt, {0x30, 0x7}, 3.0f, 1},
    // A field at the top of word 0 that runs on into the bottom of word 1.
    {"IntSpanningBothWords", 0xFF00000000000000ull, 0xFF, kInt, {0x0100000000000000ull, 0x01}, 257.0f, 1},
    {"FloatSpanningBothWordsFull", 0xFF00000000000000ull, 0xFF, kFloat, {0xFF00000000000000ull, 0xFF}, 1.0f, 1},
    {"FloatSpanningBothWordsLowHalf", 0xFF00000000000000ull, 0xFF, kFloat, {0xFF00000000000000ull, 0},
     255.0f / 65535.0f, 0},
    {"FloatSpanningBothWordsHighHalf", 0xFF00000000000000ull, 0xFF, kFloat, {0, 0xFF},
     65280.0f / 65535.0f, 1},
    // Widths of 32 and 64 bits: the full scale must not overflow.
    {"Float32BitFull", 0xFFFFFFFFull, 0, kFloat, {0xFFFFFFFFull, 0}, 1.0f, 1},
    {"Float32BitHalf", 0xFFFFFFFFull, 0, kFloat, {0x80000000ull, 0}, 0.5f, 0},
    {"Float64BitWord0Full", kAllOnes, 0, kFloat, {kAllOnes, 0}, 1.0f, 1},
    {"Float64BitWord1Full", 0, kAllOnes, kFloat, {0, kAllOnes}, 1.0f, 1},
    {"Float64BitWord1Quarter", 0, kAllOnes, kFloat, {0, 1ull << 62}, 0.25f, 0},
    {"Int64BitTopBit", kAllOnes, 0, kInt, {1ull << 63, 0}, 9.223372e18f, 1},
    // A field wider than 64 bits still scales into [0, 1].
    {"Float96BitFull", kAllOnes, 0xFFFFFFFFull, kFloat, {kAllOnes, 0xFFFFFFFFull}, 1.0f, 1},
    {"FloatZeroWidth", 0, 0, kFloat, {kAllOnes, kAllOnes}, 0.0f, 0, true},
    {"IntZeroMasks", 0, 0, kInt, {kAllOnes, kAllOnes}, 0.0f, 0},
};

class DecodeCaseTest : public ::testing::TestWithParam<DecodeCase> {};

// The test also checks that one decode never sets the changed flag and that every other slot stays
// clear.
TEST_P(DecodeCaseTest, DecodesTheMaskedField) {
    const DecodeCase& c = GetParam();
    test::LogCapture log;
    const InputMapping mapping = MakeInputMapping(IVRUserInput::Button_Trackpad, c.mask0, c.mask1, c.type);
    const auto state = DecodeInputWith({mapping}, Pose{}, c.raw);
    const auto& button = state.buttons[IVRUserInput::Button_Trackpad];
    EXPECT_FLOAT_EQ(button.value, c.value);
    EXPECT_EQ(button.pressed, c.pressed);
    EXPECT_EQ(button.changed, 0);
    EXPECT_EQ(log.Warnings("Input is mapped to 0 bits."), c.zeroWidthWarning ? 1 : 0);
    for (uint32_t slot = 0; slot < kInputButtonSlotCount; ++slot) {
        if (slot == IVRUserInput::Button_Trackpad) continue;
        EXPECT_EQ(state.buttons[slot].pressed, 0) << "slot " << slot;
        EXPECT_EQ(state.buttons[slot].value, 0.0f) << "slot " << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, DecodeCaseTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ZeroCountCase {
    uint64_t mask;
    uint32_t leading;
    uint32_t trailing;
};

// Zeros are counted over all 64 bits, so an empty mask gives 64 both ways. Mask 256 has bit 8 set,
// giving 55 leading and 8 trailing zeros. Both words are counted independently.
TEST(InputMappingTest, CountsZeroBitsOverSixtyFourBits) {
    const ZeroCountCase cases[] = {
        {0, 64, 64}, {1, 63, 0}, {256, 55, 8}, {65280, 48, 8}, {0xFFFFFFFFull, 32, 0}, {1ull << 63, 0, 63}, {kAllOnes, 0, 0},
    };
    for (const auto& c : cases) {
        const InputMapping m = MakeInputMapping(IVRUserInput::Button_Menu, c.mask, c.mask, kInt);
        EXPECT_EQ(m.leadingZeros0, c.leading) << c.mask;
        EXPECT_EQ(m.trailingZeros0, c.trailing) << c.mask;
        EXPECT_EQ(m.leadingZeros1, c.leading) << c.mask;
        EXPECT_EQ(m.trailingZeros1, c.trailing) << c.mask;
    }
}

TEST(DecodeInputTest, StartsFromThePoseAndFillsEachMappedSlot) {
    Pose pose;
    pose.orientation[0] = 0.5f;
    pose.position[1] = 1200.0f;
    pose.timestamp = 42;
    const std::vector<InputMapping> mappings = {
        MakeInputMapping(IVRUserInput::Button_Trigger, 65280, 0, kFloat),
        MakeInputMapping(IVRUserInput::Button_Menu, 1, 0, kInt),
        MakeInputMapping(IVRUserInput::Button_Grip, 0, 2, kInt),
    };
    // Bits 8–15 of 0xFF01 are all set, giving trigger 1.0; bit 0 presses menu; bit 1 of word 1
    // sets grip to 1 once the field is shifted down.
    const auto state = DecodeInputWith(mappings, pose, {0xFF01, 0x2});
    EXPECT_EQ(state.pose.orientation[0], 0.5f);
    EXPECT_EQ(state.pose.position[1], 1200.0f);
    EXPECT_EQ(state.pose.timestamp, 42u);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Trigger].value, 1.0f);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Trackpad].pressed, 0);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Menu].pressed, 1);
    EXPECT_EQ(state.buttons[IVRUserInput::Button_Grip].value, 1.0f);
}

TEST(DecodeInputTest, UsesTheMappingTableOfTheInputId) {
    constexpr uint32_t kMappedId = 7001;
    constexpr uint32_t kUnmappedId = 7002;
    SetInputMappings(kMappedId, {MakeInputMapping(IVRUserInput::Button_Grip, 256, 0, kInt)});

    // Mappings are looked up by input id in a table that SetInputMappings fills.
    const auto mapped = DecodeInput(kMappedId, Pose{}, {256, 0});
    EXPECT_EQ(mapped.buttons[IVRUserInput::Button_Grip].pressed, 1);

    Pose pose;
    pose.position[2] = -3.0f;
    // With no table for this id no button is pressed even by all-ones input, and the given pose
    // passes through unchanged, including the default Pose's fourth orientation component of 1.
    const auto unmapped = DecodeInput(kUnmappedId, pose, {kAllOnes, kAllOnes});
    EXPECT_EQ(unmapped.pose.position[2], -3.0f);
    EXPECT_EQ(unmapped.pose.orientation[3], 1.0f);
    for (const auto& button : unmapped.buttons) EXPECT_EQ(button.pressed, 0);
}

// For the widths checked exactly, the full scale is 2^width − 1. Widths up to 128 must still give
// a positive finite divisor.
TEST(DecodeInputTest, FullScaleIsExactForSmallWidthsAndFiniteForAll) {
    EXPECT_EQ(FieldFullScale(1), 1.0);
    EXPECT_EQ(FieldFullScale(8), 255.0);
    EXPECT_EQ(FieldFullScale(31), 2147483647.0);
    EXPECT_EQ(FieldFullScale(32), 4294967295.0);
    for (uint32_t width = 1; width <= 128; ++width) EXPECT_GT(FieldFullScale(width), 0.0) << width;
}

// The writer swaps the whole table while the reader decodes, and each decode must see a single
// table, so at most one of menu and grip is pressed at any time.
TEST(DecodeInputTest, DescriptionsMayBeReadWhileTheSourceDecodes) {
    constexpr uint32_t kInputId = 7101;
    constexpr int kRounds = 2000;
    std::thread writer([] {
        for (int i = 0; i < kRounds; ++i) {
            const auto button = (i % 2) != 0 ? IVRUserInput::Button_Menu : IVRUserInput::Button_Grip;
            SetInputMappings(kInputId, {MakeInputMapping(button, 1, 0, kInt)});
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        const auto state = DecodeInput(kInputId, Pose{}, {1, 0});
        EXPECT_LE(state.buttons[IVRUserInput::Button_Menu].pressed + state.buttons[IVRUserInput::Button_Grip].pressed, 1);
    }
    writer.join();
}

}  // namespace
}  // namespace qarnix
