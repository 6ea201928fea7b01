// The process-wide mapping table: created on first use, kept until unload.
#include "input/input_mapping.h"

#include <bit>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace qarnix {
namespace {

struct MappingTable {
    // Descriptions are added on the application's thread while the decoder may
    // read on another; the lock keeps the two apart.
    std::mutex mutex;
    std::unordered_map<uint32_t, std::vector<InputMapping>> mappings;
};

MappingTable& Table() {
    static MappingTable table;
    return table;
}

}  // namespace

InputMapping MakeInputMapping(IVRUserInput::ButtonID button, uint64_t mask0, uint64_t mask1, InputElementType type) {
    InputMapping mapping;
    mapping.button = button;
    mapping.mask0 = mask0;
    mapping.mask1 = mask1;
    mapping.leadingZeros0 = static_cast<uint32_t>(std::countl_zero(mask0));
    mapping.trailingZeros0 = static_cast<uint32_t>(std::countr_zero(mask0));
    mapping.leadingZeros1 = static_cast<uint32_t>(std::countl_zero(mask1));
    mapping.trailingZeros1 = static_cast<uint32_t>(std::countr_zero(mask1));
    mapping.type = type;
    return mapping;
}

void SetInputMappings(uint32_t inputId, std::vector<InputMapping> mappings) {
    MappingTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.mappings[inputId] = std::move(mappings);
}

std::optional<std::vector<InputMapping>> FindInputMappings(uint32_t inputId) {
    MappingTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.mappings.find(inputId);
    if (it == table.mappings.end()) return std::nullopt;
    return it->second;
}

}  // namespace qarnix
