// Hand-over of controller input from the tracking sources to the user-input service.
#pragma once

#include <array>
#include <cstdint>

namespace qarnix {

struct Pose;

// Raw input bits of a PhaseSpace wireless device: word 0 holds bits 0-63, word 1 bits 64-127.
using RawInput = std::array<uint64_t, 2>;

// Button flags a Lighthouse controller reports, in button-slot order
// (trigger, trackpad, menu, grip).
inline constexpr int kLighthouseButtonCount = 4;
using LighthouseButtons = std::array<bool, kLighthouseButtonCount>;

// Called by the PhaseSpace source for every wireless input device: decodes the
// raw bits with the mappings of the device's description and updates the device
// named after the input id written in decimal. Never throws.
void PublishInput(uint32_t inputId, const Pose& pose, const RawInput& raw) noexcept;

// Called by the Lighthouse source for every controller it sees: updates the
// device named by the serial number. Does nothing while no user-input service
// exists (it is never created from here). Never throws.
void PublishLighthouseInput(const char* serial, const Pose& pose, const LighthouseButtons& buttons) noexcept;

}  // namespace qarnix
