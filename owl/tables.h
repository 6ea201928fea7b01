// The server's vocabulary: the type table and the name table (name ids, flags, and
// the permission level of each command).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace OWL {

struct TableEntry {
    uint32_t a = 0;  // flags word handed to items of this name
    uint32_t b = 0;  // permission level of a command
    std::string name;
};

class NameTable {
public:
    // The entry at an index, or null when the index is outside the table or unnamed.
    const TableEntry* find(uint32_t index) const {
        return index < entries_.size() && !entries_[index].name.empty() ? &entries_[index] : nullptr;
    }
    // The index of a name; 65535 when absent.
    uint16_t idOf(const std::string& name) const;
    // Words "index=name[,a[,b]]"; malformed words are skipped.
    void fill(const std::vector<std::string_view>& words);
    void clear() {
        entries_.clear();
        index_.clear();
    }
    size_t size() const { return entries_.size(); }

private:
    std::vector<TableEntry> entries_;
    std::unordered_map<std::string, uint16_t> index_;
};

}  // namespace OWL
