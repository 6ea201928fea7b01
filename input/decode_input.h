// Decoding the raw input bits of a PhaseSpace device into button states.
#pragma once

#include <cstdint>
#include <vector>

#include "input/input_mapping.h"
#include "input/publish_input.h"
#include "qarnix/user_input.h"

namespace qarnix {

// One field of raw input as a number: the bits under the masks, shifted down to
// bit 0, and how many bits wide the field is.
struct InputField {
    double value = 0.0;
    uint32_t width = 0;
};

// The field a mapping selects: word 0's part when mask 0 is not empty, else
// word 1's. A field that reaches bit 63 of word 0 runs on into word 1.
InputField ExtractInputField(const InputMapping& mapping, const RawInput& raw);

// 2^width - 1 without overflow, for any width.
double FieldFullScale(uint32_t width);

// Applies one mapping to a button entry (the other fields are left alone).
void ApplyInputMapping(const InputMapping& mapping, const RawInput& raw, IVRUserInput::ButtonState& button);

// The controller state for the given mappings: the pose, and each mapped slot.
IVRUserInput::ControllerState DecodeInputWith(const std::vector<InputMapping>& mappings, const Pose& pose,
                                              const RawInput& raw);

// The controller state of a PhaseSpace input id, decoded with the mappings its
// description gave; only the pose when the id has none.
IVRUserInput::ControllerState DecodeInput(uint32_t inputId, const Pose& pose, const RawInput& raw);

}  // namespace qarnix
