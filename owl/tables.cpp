// Name and type table parsing.
#include "owl/tables.h"

#include "owl/options.h"
#include "owl/protocol.h"

namespace OWL {
namespace {
// Largest index accepted, so every stored index fits the uint16_t that index_ maps names to.
constexpr uint64_t kMaxTableIndex = 65535;
}

uint16_t NameTable::idOf(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? kNoId : it->second;
}

void NameTable::fill(const std::vector<std::string_view>& words) {
    for (auto word : words) {
        auto parts = Split(word, '=');
        if (parts.size() != 2) continue;
        auto index = ParseUnsigned(parts[0]);
        if (!index || *index > kMaxTableIndex) continue;
        auto fields = Split(parts[1], ',');
        if (fields.size() > 3 || fields[0].empty()) continue;
        // A word without the second or third field leaves that value at 0.
        uint32_t a = 0, b = 0;
        if (fields.size() > 1) {
            auto v = ParseUnsigned(fields[1]);
            if (!v || *v > UINT32_MAX) continue;
            a = uint32_t(*v);
        }
        if (fields.size() > 2) {
            auto v = ParseUnsigned(fields[2]);
            if (!v || *v > UINT32_MAX) continue;
            b = uint32_t(*v);
        }
        // Growing to index + 1 leaves any skipped indexes as unnamed entries, which find reports
        // as null.
        if (entries_.size() <= *index) entries_.resize(*index + 1);
        TableEntry& e = entries_[*index];
        // Only the first word for an index names it; a later word with the same index keeps that
        // name but overwrites a and b. For example, "5=pos,1,2" then "5=rot,3" leaves entry 5
        // named pos with a = 3 and b = 0.
        if (e.name.empty()) {
            e.name = std::string(fields[0]);
            // emplace keeps an existing key, so a name already mapped to another index keeps that
            // first index.
            index_.emplace(e.name, uint16_t(*index));
        }
        e.a = a;
        e.b = b;
    }
}

}  // namespace OWL
