// Input device description files: locating, reading and registering them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qarnix/user_input.h"

namespace qarnix {

// Tracking-system value of a description that names neither PhaseSpace nor Lighthouse.
inline constexpr ETrackingSystem kNoInputSystem = static_cast<ETrackingSystem>(4);

// A description document as far as both exported functions read it.
struct InputDescription {
    EVRUserInputError result = VRUserInputError_InvalidDescription;  // 0 when `input` was found
    nlohmann::json input;                                            // the "input" object
    ETrackingSystem system = kNoInputSystem;
};

// Parses a description text (JSON without comments) and reads its system.
InputDescription ParseInputDescription(const std::string& text, const std::string& source, const char* operation);

// Reads the PhaseSpace mappings of a description into the mapping table.
// False without a numeric "id" or without a "list".
bool ParseInputMappings(const nlohmann::json& input);

// Registers the device of a parsed description with `service`; the result code
// of AddInputDeviceFromFile.
EVRUserInputError AddInputDeviceFromDescription(IVRUserInput& service, const InputDescription& description,
                                                const std::string& source, uint32_t& deviceId);

// AddInputDeviceFromFile with its result code, on a given service.
EVRUserInputError AddInputDeviceFromFileTo(IVRUserInput& service, const char* path, uint32_t& deviceId);

}  // namespace qarnix
