// Device, tracker and marker list parsing.
#include "owl/info_tables.h"

#include <string>
#include <unordered_map>

#include "owl/options.h"

namespace OWL {
namespace {

constexpr std::string_view kIdKey = "id=";

bool IsIdWord(std::string_view word) { return word.substr(0, kIdKey.size()) == kIdKey; }

void Append(std::string& text, std::string_view word) {
    if (!text.empty()) text += ' ';
    text += word;
}

// The devices by hardware id, built once per message: a table of many entries costs
// a lookup each, not a search through the list.
class DeviceIndex {
public:
    explicit DeviceIndex(std::vector<DeviceInfo>& devices) : devices_(devices) {
        positions_.reserve(devices.size());
        for (size_t i = 0; i < devices.size(); ++i) positions_.emplace(devices[i].hwId, i);
    }
    DeviceInfo& findOrCreate(uint64_t hwId) {
        auto [it, added] = positions_.emplace(hwId, devices_.size());
        if (added) {
            devices_.push_back(DeviceInfo{});
            devices_.back().hwId = hwId;
        }
        return devices_[it->second];
    }

private:
    std::vector<DeviceInfo>& devices_;
    std::unordered_map<uint64_t, size_t> positions_;
};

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
    DeviceIndex index(devices);
    Walk(words, [&](const std::vector<std::string_view>& f) -> std::string* {
        if (f.size() != kFields) return nullptr;
        auto hw = ParseUnsigned(f[0], 0);  // C notation: 0x means hexadecimal
        auto id = ParseUnsigned(f[1]);
        if (!hw || !id || *id > UINT32_MAX) return nullptr;
        DeviceInfo& d = index.findOrCreate(*hw);
        d.id = uint32_t(*id);
        if (!f[2].empty()) d.type = std::string(f[2]);
        if (!f[3].empty()) d.name = std::string(f[3]);
        d.options.clear();
        return &d.options;
    });
}

void ApplyDeviceStatus(const std::vector<std::string_view>& words, std::vector<DeviceInfo>& devices) {
    constexpr size_t kFields = 2;  // hw, time
    DeviceIndex index(devices);
    Walk(words, [&](const std::vector<std::string_view>& f) -> std::string* {
        if (f.size() != kFields) return nullptr;
        auto hw = ParseUnsigned(f[0], 0);
        auto time = ParseInt(f[1]);
        if (!hw || !time) return nullptr;
        DeviceInfo& d = index.findOrCreate(*hw);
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
