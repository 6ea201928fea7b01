// Reading and writing the simulated displays' description file.
#include "framework/display_description.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/ipc_directory.h"

namespace qarnix::framework {
namespace {
constexpr const char* kKeyDisplays = "Displays";
constexpr const char* kKeyId = "Id";
constexpr const char* kKeyWidth = "Width";
constexpr const char* kKeyHeight = "Height";
constexpr const char* kKeyRefreshHz = "RefreshHz";
constexpr const char* kKeyPhaseOffsetUs = "PhaseOffsetUs";
constexpr int64_t kNsPerUs = 1000;
// Sanity bounds for a display the simulation can drive.
constexpr uint32_t kMaxDimension = 16384;
constexpr double kMaxRefreshHz = 1000.0;

bool ValidSpec(const SimulatedDisplaySpec& spec) {
    return spec.id != 0 && spec.width > 0 && spec.width <= kMaxDimension && spec.height > 0 &&
           spec.height <= kMaxDimension && std::isfinite(spec.refreshHz) && spec.refreshHz > 0.0 &&
           spec.refreshHz <= kMaxRefreshHz && spec.phaseOffsetNs >= 0;
}
}  // namespace

std::string DisplayDescriptionPath() { return platform::IpcPath(kDisplayDescriptionFile); }

bool WriteDisplayDescription(const std::string& path, const std::vector<SimulatedDisplaySpec>& displays,
                             std::string* error) {
    nlohmann::json list = nlohmann::json::array();
    for (const SimulatedDisplaySpec& spec : displays) {
        list.push_back({{kKeyId, spec.id},
                        {kKeyWidth, spec.width},
                        {kKeyHeight, spec.height},
                        {kKeyRefreshHz, spec.refreshHz},
                        {kKeyPhaseOffsetUs, spec.phaseOffsetNs / kNsPerUs}});
    }
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << nlohmann::json{{kKeyDisplays, list}}.dump() << '\n';
        if (!out) {
            if (error) *error = "cannot write " + temporary;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot replace " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<SimulatedDisplaySpec> ReadDisplayDescription(const std::string& path) {
    std::vector<SimulatedDisplaySpec> displays;
    std::ifstream in(path);
    if (!in) return displays;
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains(kKeyDisplays) || !doc[kKeyDisplays].is_array()) return displays;
    for (const auto& item : doc[kKeyDisplays]) {
        if (!item.is_object()) continue;
        try {
            SimulatedDisplaySpec spec;
            spec.id = item.at(kKeyId).get<uint32_t>();
            spec.width = item.at(kKeyWidth).get<uint32_t>();
            spec.height = item.at(kKeyHeight).get<uint32_t>();
            spec.refreshHz = item.at(kKeyRefreshHz).get<double>();
            spec.phaseOffsetNs = item.value(kKeyPhaseOffsetUs, int64_t{0}) * kNsPerUs;
            if (ValidSpec(spec)) displays.push_back(spec);
        } catch (const nlohmann::json::exception&) {
            // A malformed entry is no display.
        }
    }
    return displays;
}

}  // namespace qarnix::framework
