// Device, tracker and marker list parsing.
#include "owl/info_tables.h"

#include <string>

#include "owl/options.h"

namespace OWL {
namespace {

constexpr std::string_view kIdKey = "id=";

bool IsIdWord(std::string_view word) { return word.substr(0, kIdKey.size()) == kIdKey; }

void Append(std::string& text, std::string_view word) {
    if (!text.empty()) text += ' ';
    text += word;
}

DeviceInfo& FindOrCreate(std::vector<DeviceInfo>& devices, uint64_t hwId) {
    for (auto& d : devices)
        if (d.hwId == hwId) return d;
    devices.push_back(DeviceInfo{});
    devices.back().hwId = hwId;
    return devices.back();
}

// Walks the words: an id word with the right fields selects an entry (through the
// callback, which returns the text the following words go to); a malformed id word
// ends the current entry.
template <class Select>
void Walk(const std::vector<std::string_view>& words, Select select) {
    std::string* target = nullptr;
    for (auto word : words) {
        if (IsIdWord(word)) {
            target = select(Split(word.substr(kIdKey.size()), ','));
            continue;
        }
        if (target) Append(*target, word);
    }
}

}  // namespace

void ApplyDeviceTable(const std::vector<std::string_view>& words, std::vector<DeviceInfo>& devices) {
    constexpr size_t kFields = 4;  // hw, id, type, name
    Walk(words, [&](const std::vector<std::string_view>& f) -> std::string* {
        if (f.size() != kFields) return nullptr;
        auto hw = ParseUnsigned(f[0], 0);  // C notation: 0x means hexadecimal
        auto id = ParseUnsigned(f[1]);
        if (!hw || !id || *id > UINT32_MAX) return nullptr;
        DeviceInfo& d = FindOrCreate(devices, *hw);
        d.id = uint32_t(*id);
        if (!f[2].empty()) d.type = std::string(f[2]);
        if (!f[3].empty()) d.name = std::string(f[3]);
        d.options.clear();
        return &d.options;
    });
}

void ApplyDeviceStatus(const std::vector<std::string_view>& words, std::vector<DeviceInfo>& devices) {
    constexpr size_t kFields = 2;  // hw, time
    Walk(words, [&](const std::vector<std::string_view>& f) -> std::string* {
        if (f.size() != kFields) return nullptr;
        auto hw = ParseUnsigned(f[0], 0);
        auto time = ParseInt(f[1]);
        if (!hw || !time) return nullptr;
        DeviceInfo& d = FindOrCreate(devices, *hw);
        d.time = *time;
        d.status.clear();
        return &d.status;
    });
}

void ApplyTrackerTable(const std::vector<std::string_view>& words, std::vector<TrackerInfo>& trackers) {
    constexpr size_t kFields = 3;  // id, type, name
    trackers.clear();
    Walk(words, [&](const std::vector<std::string_view>& f) -> std::string* {
        if (f.size() != kFields) return nullptr;
        auto id = ParseUnsigned(f[0]);
        if (!id || *id > UINT32_MAX) return nullptr;
        trackers.push_back(TrackerInfo{uint32_t(*id), std::string(f[1]), std::string(f[2]), {}});
        return &trackers.back().options;
    });
}

void ApplyMarkerTable(const std::vector<std::string_view>& words, std::vector<MarkerInfo>& markers) {
    constexpr size_t kFields = 3;  // marker id, tracker id, name
    markers.clear();
    Walk(words, [&](const std::vector<std::string_view>& f) -> std::string* {
        if (f.size() != kFields) return nullptr;
        auto id = ParseUnsigned(f[0]);
        auto tid = ParseUnsigned(f[1]);
        if (!id || !tid || *id > UINT32_MAX || *tid > UINT32_MAX) return nullptr;
        markers.push_back(MarkerInfo{uint32_t(*id), uint32_t(*tid), std::string(f[2]), {}});
        return &markers.back().options;
    });
}

}  // namespace OWL
