// Texts the user-input subsystem writes: its log category, log lines and the
// keys and words of input device descriptions.
#pragma once

namespace qarnix::input_texts {

// Every SdkLog call in VRUserInputImpl passes this as its category.
inline constexpr const char* kCategory = "User Input";

// Log lines.
inline constexpr const char* kConstructing = "Constructing User Input System";
// The %s takes one of the operation names below, so a ListInputDevices call with a null count logs
// "(ListInputDevices) Invalid Parameter".
inline constexpr const char* kInvalidParameter = "(%s) Invalid Parameter";
inline constexpr const char* kNameMissing = "Name field not specified, ignoring this input mapping.";
inline constexpr const char* kNameUnrecognized = "Name field is unrecognized, ignoring this input mapping.";
inline constexpr const char* kBitsMissing = "Bits field not specified, ignoring this input mapping.";
// Takes one %s, the element type as written in the description, unlike the description lines below
// that take an operation and then a path.
inline constexpr const char* kInvalidElementType = "Element type \"%s\" is invalid. Defaulting to int.";
inline constexpr const char* kZeroBits = "Input is mapped to 0 bits.";
inline constexpr const char* kUnreadable = "(%s) Could not read input device description '%s'.";
// Takes a third argument after the operation and the path.
inline constexpr const char* kParseError = "(%s) Input device description '%s' is not valid JSON: %s";
inline constexpr const char* kNoInputObject = "(%s) Input device description '%s' has no \"input\" object.";
inline constexpr const char* kNoDeviceId = "(%s) PhaseSpace input device description '%s' has no numeric \"id\".";
inline constexpr const char* kNoDeviceName = "(%s) Lighthouse input device description '%s' has no \"name\".";
inline constexpr const char* kNoMappingList = "(%s) Input device description '%s' has no \"list\" of mappings.";
inline constexpr const char* kUnknownSystem = "(%s) Input device description '%s' names no known tracking system.";
inline constexpr const char* kNoDevicesDirectory = "(%s) The devices directory is not set; cannot open '%s'.";
inline constexpr const char* kPathTooLong = "(%s) Input device description path is too long: '%s'.";

// Operation names for the "(%s)" of the lines above.
inline constexpr const char* kListInputDevices = "ListInputDevices";
// Each operation name matches the method or exported function that passes it.
inline constexpr const char* kAddInputDevice = "AddInputDevice";
inline constexpr const char* kGetButtonState = "GetButtonState";
inline constexpr const char* kAddInputDeviceFromFile = "AddInputDeviceFromFile";
inline constexpr const char* kIsInputDevice = "IsInputDevice";

// Description documents.
inline constexpr const char* kKeyInput = "input";
// A "system" value other than the two words below leaves ParseInputDescription's result at
// kNoInputSystem.
inline constexpr const char* kKeySystem = "system";
// Must be numeric for a PhaseSpace description, as kNoDeviceId and ParseInputMappings require.
inline constexpr const char* kKeyId = "id";
inline constexpr const char* kKeyName = "name";
inline constexpr const char* kKeyList = "list";
inline constexpr const char* kKeyBits = "bits";
inline constexpr const char* kKeyType = "type";
inline constexpr const char* kSystemPhaseSpace = "phasespace";
inline constexpr const char* kSystemLighthouse = "lighthouse";
// These two words correspond to InputElementType::Integer and InputElementType::Float.
inline constexpr const char* kTypeInt = "int";
inline constexpr const char* kTypeFloat = "float";

// Button names.
inline constexpr const char* kButtonTrigger = "trigger";
inline constexpr const char* kButtonTrackpad = "trackpad";
inline constexpr const char* kButtonMenu = "menu";
inline constexpr const char* kButtonGrip = "grip";

}  // namespace qarnix::input_texts
