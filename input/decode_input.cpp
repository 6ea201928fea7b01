// Raw-bit button decoding for PhaseSpace input devices.
#include "input/decode_input.h"

#include <cmath>

#include "input/input_texts.h"
#include "core/log.h"

namespace qarnix {
namespace {

// Bits per raw word; a trailing-zero count of 64 marks an empty mask in ExtractInputField.
constexpr uint32_t kWordBits = 64;

// x >> n, with shifts by a whole word (an empty mask) giving 0.
uint64_t ShiftDown(uint64_t x, uint32_t n) { return n >= kWordBits ? 0 : x >> n; }

}  // namespace

// Masks both words, then takes the field from word 0 when its mask has a set bit, else from word
// 1; a mapping with both masks empty gives value 0 and width 0.
InputField ExtractInputField(const InputMapping& m, const RawInput& raw) {
    const uint64_t m0 = m.mask0 & raw[0];
    const uint64_t m1 = m.mask1 & raw[1];
    InputField field;
    if (m.trailingZeros0 < kWordBits) {
        field.value = static_cast<double>(ShiftDown(m0, m.trailingZeros0));
        if (m.leadingZeros0 > 0) {
            // Example: mask 0x0F00 has 8 trailing and 52 leading zeros, so the width is 64 − 52 −
            // 8 = 4 and the value is (raw & 0xF00) >> 8.
            field.width = kWordBits - m.leadingZeros0 - m.trailingZeros0;
        } else {
            // The field reaches the top of word 0 and goes on at bit 0 of word 1.
            const uint32_t lowBits = kWordBits - m.trailingZeros0;
            // ldexp puts word 1's bits just above the bits taken from word 0: with 60 trailing
            // zeros, lowBits is 4 and m1 = 3 adds 3 · 16 = 48.
            field.value += std::ldexp(static_cast<double>(m1), static_cast<int>(lowBits));
            // Counts the bits from word 0's first set bit up to word 1's highest; trailing zeros
            // 60 and mask1 0x3 (62 leading zeros) give 128 − 62 − 60 = 6.
            field.width = 2 * kWordBits - m.leadingZeros1 - m.trailingZeros0;
        }
    } else if (m.trailingZeros1 < kWordBits) {
        field.value = static_cast<double>(ShiftDown(m1, m.trailingZeros1));
        field.width = kWordBits - m.leadingZeros1 - m.trailingZeros1;
    }
    return field;
}

// ldexp keeps a 64-bit field from overflowing an integer shift: width 8 gives 255, and width 64
// gives 2^64 − 1 as a double.
double FieldFullScale(uint32_t width) { return std::ldexp(1.0, static_cast<int>(width)) - 1.0; }

void ApplyInputMapping(const InputMapping& mapping, const RawInput& raw, IVRUserInput::ButtonState& button) {
    const InputField field = ExtractInputField(mapping, raw);
    switch (mapping.type) {
        case InputElementType::Integer:
            // Any nonzero integer field counts as pressed; the raw number itself is stored as the
            // value.
            button.pressed = field.value != 0.0 ? 1 : 0;
            button.value = static_cast<float>(field.value);
            break;
        case InputElementType::Float: {
            float value = 0.0f;
            // Width 0 means the masks selected no bits; logging and keeping 0 avoids dividing by
            // FieldFullScale(0), which is 0.
            if (field.width == 0) {
                SdkLog(input_texts::kCategory, LogLevel_Warning, "%s", input_texts::kZeroBits);
            } else {
                // Normalised to 0 … 1: a 4-bit field reading 12 gives 12 / 15 = 0.8, which is
                // above 0.5, so the button counts as pressed.
                value = static_cast<float>(field.value / FieldFullScale(field.width));
            }
            button.value = value;
            button.pressed = value > 0.5f ? 1 : 0;
            break;
        }
    }
}

IVRUserInput::ControllerState DecodeInputWith(const std::vector<InputMapping>& mappings, const Pose& pose,
                                              const RawInput& raw) {
    IVRUserInput::ControllerState state;
    state.pose = pose;
    for (const InputMapping& mapping : mappings) {
        // Mappings naming a slot past the eight-entry buttons array are skipped, so the index
        // stays inside it.
        if (mapping.button >= kInputButtonSlotCount) continue;
        if (mapping.type != InputElementType::Integer && mapping.type != InputElementType::Float) continue;
        ApplyInputMapping(mapping, raw, state.buttons[mapping.button]);
    }
    return state;
}

IVRUserInput::ControllerState DecodeInput(uint32_t inputId, const Pose& pose, const RawInput& raw) {
    const auto mappings = FindInputMappings(inputId);
    // An id without stored mappings is decoded with an empty list, which still returns the pose
    // and default buttons.
    if (!mappings) return DecodeInputWith({}, pose, raw);
    return DecodeInputWith(*mappings, pose, raw);
}

}  // namespace qarnix
