// Where each button of a PhaseSpace input device sits in its raw input bits, and
// the process-wide table of these mappings per PhaseSpace input id.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qarnix/user_input.h"

namespace qarnix {

enum class InputElementType : uint32_t {
    Integer = 0,
    Float = 1,
};

struct InputMapping {
    IVRUserInput::ButtonID button = IVRUserInput::Button_NotAButton;
    uint64_t mask0 = 0;  // over raw word 0
    uint64_t mask1 = 0;  // over raw word 1
    uint32_t leadingZeros0 = 64;
    uint32_t trailingZeros0 = 64;
    uint32_t leadingZeros1 = 64;
    uint32_t trailingZeros1 = 64;
    InputElementType type = InputElementType::Integer;
};

// A mapping with its zero-bit counts taken from the masks (64 for a zero mask).
InputMapping MakeInputMapping(IVRUserInput::ButtonID button, uint64_t mask0, uint64_t mask1, InputElementType type);

// Replaces the mappings of a PhaseSpace input id (creating its entry).
void SetInputMappings(uint32_t inputId, std::vector<InputMapping> mappings);

// The mappings of a PhaseSpace input id; none when the id never had a description.
std::optional<std::vector<InputMapping>> FindInputMappings(uint32_t inputId);

}  // namespace qarnix
