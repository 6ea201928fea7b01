// Input device descriptions and the raw-bit decoder: the description's mappings are
// registered as a file's would be, then raw input bits are decoded with them.
//
// Input: 16 bytes of raw input (two little-endian words), then the description text.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "input/decode_input.h"
#include "input/device_description.h"
#include "input/input_mapping.h"
#include "qarnix/tracking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qarnix::RawInput raw{};
    const size_t rawBytes = std::min(size, sizeof raw);
    std::memcpy(raw.data(), data, rawBytes);
    const std::string text(reinterpret_cast<const char*>(data) + rawBytes, size - rawBytes);
    const qarnix::InputDescription description = qarnix::ParseInputDescription(text, "fuzz", "fuzz");
    if (description.result != qarnix::VRUserInputError_None) return 0;
    if (!qarnix::ParseInputMappings(description.input)) return 0;
    const auto& id = description.input.find("id");
    const uint32_t inputId = id->is_number() ? id->get<uint32_t>() : 0;
    qarnix::Pose pose{};
    qarnix::DecodeInput(inputId, pose, raw);
    // The table keeps one entry per id; emptied, so that long runs do not grow it.
    qarnix::SetInputMappings(inputId, {});
    return 0;
}
