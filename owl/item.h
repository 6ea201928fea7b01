// OWL values and items: what the transport decodes and the context hands out as
// properties and events.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "owl/protocol.h"

namespace OWL {

// One wireless input device record (type 134).
struct Input {
    uint64_t hwId = 0;
    uint64_t flags = 0;
    int64_t time = 0;
    std::vector<uint8_t> data;
};

// Type 138, built from the server's device table and status texts.
struct DeviceInfo {
    uint64_t hwId = 0;
    uint32_t id = 0;
    int64_t time = -1;
    std::string type;
    std::string name;
    std::string options;
    std::string status;
};

// A marker assignment (sent with "assignmarker") and a marker table entry (type 135).
struct MarkerInfo {
    uint32_t id = uint32_t(-1);
    uint32_t trackerId = uint32_t(-1);
    std::string name;
    std::string options;
};

// Type 136, from the server's tracker table.
struct TrackerInfo {
    uint32_t id = uint32_t(-1);
    std::string type;
    std::string name;
    std::string options;
};

// Type 137.
struct FilterInfo {
    int period = 0;
    std::string name;
    std::string options;
};

struct Item;
using Frame = std::vector<Item>;
using Bytes = std::vector<uint8_t>;

using Value = std::variant<std::monostate, std::string, std::vector<int32_t>, std::vector<float>,
                           std::vector<Camera>, std::vector<Rigid>, std::vector<Record32>,
                           std::vector<Input>, std::vector<MarkerInfo>, std::vector<TrackerInfo>,
                           std::vector<FilterInfo>, std::vector<DeviceInfo>, Frame, Bytes>;

struct Item {
    uint16_t type = TypeId::Empty;
    uint16_t id = 0;
    uint32_t flags = 0;  // the name's flags word (the "a" number of the name table)
    std::string typeName;
    std::string name;
    int64_t time = -1;
    Value value;

    // The typed view of the value; null when the value holds something else.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }
    const std::string* text() const { return get<std::string>(); }
    const Frame* members() const { return get<Frame>(); }
};

}  // namespace OWL
