// Reading input device descriptions and registering the devices they describe.
#include "input/device_description.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "input/description_file.h"
#include "input/input_mapping.h"
#include "input/input_texts.h"
#include "core/log.h"

namespace qarnix {
namespace {

using nlohmann::json;
namespace texts = input_texts;

// Only the low 32 bits of each "bits" element are kept, whatever its sign or size.
constexpr uint64_t kMaskBits = 0xFFFFFFFFull;  // masks are 32-bit numbers in a description

// The member `key` of an object, or null when absent (or when `object` is none).
const json* Member(const json& object, const char* key) {
    // Works on any JSON value: a non-object, or a member set to null, reads as absent, so {"key":
    // null} behaves like a missing key.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Bounds the float-to-int64 conversion in ReadMask, which is undefined behaviour outside the open
// range (−2^63, 2^63).
constexpr double kTwoTo63 = 9223372036854775808.0;  // 2^63: larger floats have no int64 value

// Accepts an unsigned integer up to 4294967295, or a float with no fractional part in that range:
// 7.0 gives 7, while 7.5, −1 and a string give none.
std::optional<uint32_t> ReadInputId(const json& input) {
    const json* id = Member(input, texts::kKeyId);
    if (id == nullptr || !id->is_number()) return std::nullopt;
    constexpr uint32_t kMaxId = std::numeric_limits<uint32_t>::max();
    if (id->is_number_unsigned()) {
        const uint64_t value = id->get<uint64_t>();
        if (value > kMaxId) return std::nullopt;
        return static_cast<uint32_t>(value);
    }
    // The JSON library stores non-negative integers as unsigned, so a signed integer that reaches
    // this line is negative.
    if (id->is_number_integer()) return std::nullopt;  // negative
    const double value = id->get<double>();
    // Written as a negated test so that NaN, for which both comparisons are false, is rejected as
    // well.
    if (!(value >= 0.0 && value <= kMaxId) || std::trunc(value) != value) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Element `index` of "bits" as a 32-bit mask widened to 64 bits; 0 when it is no number.
uint64_t ReadMask(const json& bits, size_t index) {
    if (!bits.is_array() || index >= bits.size()) return 0;
    const json& element = bits[index];
    uint64_t value = 0;
    if (element.is_number_unsigned()) {
        value = element.get<uint64_t>();
    } else if (element.is_number_integer()) {
        // Example: −1 becomes all ones and, after the final mask, 0xFFFFFFFF.
        value = static_cast<uint64_t>(element.get<int64_t>());  // a negative number keeps its two's complement bits
    } else if (element.is_number_float()) {
        const double number = std::trunc(element.get<double>());
        // Truncation goes toward zero, so 3.9 gives 3 and −1.5 gives −1 (0xFFFFFFFF after
        // masking); a float outside the range leaves 0.
        if (number > -kTwoTo63 && number < kTwoTo63) value = static_cast<uint64_t>(static_cast<int64_t>(number));
    }
    return value & kMaskBits;
}

// A missing "type" means integer; a non-string or unknown type logs a warning and also falls back
// to integer.
InputElementType ReadElementType(const json& mapping) {
    const json* type = Member(mapping, texts::kKeyType);
    if (type == nullptr) return InputElementType::Integer;
    const std::string text = type->is_string() ? type->get<std::string>() : std::string();
    if (text == texts::kTypeInt) return InputElementType::Integer;
    if (text == texts::kTypeFloat) return InputElementType::Float;
    SdkLog(texts::kCategory, LogLevel_Warning, texts::kInvalidElementType, text.c_str());
    return InputElementType::Integer;
}

// One mapping object of "list"; none (after a warning) when it is to be skipped.
std::optional<InputMapping> ReadMapping(const json& item) {
    // Items with no name, an unknown button name or no "bits" are skipped; a non-string name is
    // read as empty and so is unknown.
    const json* name = Member(item, texts::kKeyName);
    if (name == nullptr) {
        SdkLog(texts::kCategory, LogLevel_Warning, "%s", texts::kNameMissing);
        return std::nullopt;
    }
    const auto button = ToQarnixButtonName(name->is_string() ? name->get<std::string>() : std::string());
    if (button == IVRUserInput::Button_NotAButton) {
        SdkLog(texts::kCategory, LogLevel_Warning, "%s", texts::kNameUnrecognized);
        return std::nullopt;
    }
    const json* bits = Member(item, texts::kKeyBits);
    if (bits == nullptr) {
        SdkLog(texts::kCategory, LogLevel_Warning, "%s", texts::kBitsMissing);
        return std::nullopt;
    }
    // When "bits" is not an array, or is missing an element, ReadMask gives a mask of 0 for that
    // word.
    return MakeInputMapping(button, ReadMask(*bits, 0), ReadMask(*bits, 1), ReadElementType(item));
}

// A missing "system" means PhaseSpace; a non-string or unrecognised value gives kNoInputSystem,
// which AddInputDeviceFromDescription turns into VRUserInputError_InvalidParameter.
ETrackingSystem ReadSystem(const json& input) {
    const json* system = Member(input, texts::kKeySystem);
    if (system == nullptr) return TrackingSystem_PhaseSpace;
    if (!system->is_string()) return kNoInputSystem;
    const std::string text = system->get<std::string>();
    if (text == texts::kSystemLighthouse) return TrackingSystem_Lighthouse;
    if (text == texts::kSystemPhaseSpace) return TrackingSystem_PhaseSpace;
    return kNoInputSystem;
}

EVRUserInputError AddPhaseSpaceDevice(IVRUserInput& service, const json& input, const std::string& source,
                                      uint32_t& deviceId) {
    const auto inputId = ReadInputId(input);
    if (!inputId) {
        SdkLog(texts::kCategory, LogLevel_Error, texts::kNoDeviceId, texts::kAddInputDeviceFromFile, source.c_str());
        return VRUserInputError_InvalidDescription;
    }
    // The device is registered under its id written in decimal: id 12 gives the name "12".
    const std::string name = std::to_string(*inputId);
    // This result is returned only when the mapping list parses; otherwise it is replaced by
    // InvalidDescription.
    const EVRUserInputError added = service.AddInputDevice(name.c_str(), &deviceId);
    // Mappings are re-read even when the device exists, so an edited description takes effect.
    if (!ParseInputMappings(input)) {
        SdkLog(texts::kCategory, LogLevel_Error, texts::kNoMappingList, texts::kAddInputDeviceFromFile,
               source.c_str());
        return VRUserInputError_InvalidDescription;
    }
    return added;
}

EVRUserInputError AddLighthouseDevice(IVRUserInput& service, const json& input, const std::string& source,
                                      uint32_t& deviceId) {
    const json* name = Member(input, texts::kKeyName);
    // A Lighthouse device is named by a non-empty "name" string, and no button mappings are read
    // for it.
    if (name == nullptr || !name->is_string() || name->get<std::string>().empty()) {
        SdkLog(texts::kCategory, LogLevel_Error, texts::kNoDeviceName, texts::kAddInputDeviceFromFile,
               source.c_str());
        return VRUserInputError_InvalidDescription;
    }
    return service.AddInputDevice(name->get<std::string>().c_str(), &deviceId);
}

}  // namespace

// Sets result to None only once the text parses and holds an "input" object; the failure paths
// return the description as it was constructed.
InputDescription ParseInputDescription(const std::string& text, const std::string& source, const char* operation) {
    InputDescription description;
    json root;
    try {
        // With comments not ignored, a comment in the text is a syntax error and ends up in the
        // catch below.
        root = json::parse(text, nullptr, true, /*ignore_comments=*/false);
    } catch (const json::exception& e) {
        if (operation != nullptr) {
            SdkLog(texts::kCategory, LogLevel_Error, texts::kParseError, operation, source.c_str(), e.what());
        }
        return description;
    }
    const json* input = Member(root, texts::kKeyInput);
    // A non-object "input", such as an array or a string, is rejected like a missing one.
    if (input == nullptr || !input->is_object()) {
        if (operation != nullptr) {
            SdkLog(texts::kCategory, LogLevel_Error, texts::kNoInputObject, operation, source.c_str());
        }
        return description;
    }
    description.result = VRUserInputError_None;
    // The input object is copied into the description, so later steps do not need the parsed root.
    description.input = *input;
    description.system = ReadSystem(*input);
    return description;
}

// Stores mappings only when there is an id and "list" is an array; an empty list, or one whose
// items are all skipped, still stores an empty set and returns true.
bool ParseInputMappings(const json& input) {
    const auto inputId = ReadInputId(input);
    const json* list = Member(input, texts::kKeyList);
    if (!inputId || list == nullptr || !list->is_array()) return false;
    std::vector<InputMapping> mappings;
    for (const json& item : *list) {
        if (auto mapping = ReadMapping(item)) mappings.push_back(*mapping);
    }
    SetInputMappings(*inputId, std::move(mappings));
    return true;
}

EVRUserInputError AddInputDeviceFromDescription(IVRUserInput& service, const InputDescription& description,
                                                const std::string& source, uint32_t& deviceId) {
    // A failed parse passes its result through unchanged, without any further logging here.
    if (description.result != VRUserInputError_None) return description.result;
    switch (description.system) {
        case TrackingSystem_PhaseSpace:
            return AddPhaseSpaceDevice(service, description.input, source, deviceId);
        case TrackingSystem_Lighthouse:
            return AddLighthouseDevice(service, description.input, source, deviceId);
        // Reached with kNoInputSystem, the value ReadSystem gives for a system it does not
        // recognise.
        default:
            SdkLog(texts::kCategory, LogLevel_Error, texts::kUnknownSystem, texts::kAddInputDeviceFromFile,
                   source.c_str());
            return VRUserInputError_InvalidParameter;
    }
}

// Resolves, reads, parses and registers in that order; if resolving or reading fails, the result
// is InvalidDescription.
EVRUserInputError AddInputDeviceFromFileTo(IVRUserInput& service, const char* path, uint32_t& deviceId) {
    const auto file = ResolveDescriptionPath(path, texts::kAddInputDeviceFromFile);
    if (!file) return VRUserInputError_InvalidDescription;
    const auto text = ReadDescriptionFile(*file, texts::kAddInputDeviceFromFile);
    if (!text) return VRUserInputError_InvalidDescription;
    const InputDescription description = ParseInputDescription(*text, *file, texts::kAddInputDeviceFromFile);
    return AddInputDeviceFromDescription(service, description, *file, deviceId);
}

}  // namespace qarnix
