// Reading and writing the simulated displays' description file.
#include "framework/display_description.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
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
constexpr double kMinRefreshHz = 0.01;  // a period the clock's nanoseconds hold with room to spare

constexpr double kNsPerSecond = 1e9;

bool ValidSpec(const SimulatedDisplaySpec& spec) {
    return spec.id != 0 && spec.width > 0 && spec.width <= kMaxDimension && spec.height > 0 &&
           spec.height <= kMaxDimension && std::isfinite(spec.refreshHz) && spec.refreshHz >= kMinRefreshHz &&
           spec.refreshHz <= kMaxRefreshHz && spec.phaseOffsetNs >= 0;
}

// Vertical blanks every period: an offset of whole periods more is the same offset, and kept
// within one period it never puts the display's first vertical blank far into the future.
int64_t WithinOnePeriod(int64_t phaseOffsetNs, double refreshHz) {
    const auto periodNs = static_cast<int64_t>(std::llround(kNsPerSecond / refreshHz));
    return periodNs > 0 ? phaseOffsetNs % periodNs : 0;
}

// A whole number of the file that T holds; nothing for any other value (converting a number
// the type cannot hold would be undefined).
template <typename T>
std::optional<T> WholeNumber(const nlohmann::json& value) {
    using Limits = std::numeric_limits<T>;
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > uint64_t(Limits::max())) return std::nullopt;
        return T(v);
    }
    if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        if (v < int64_t(Limits::min()) || (v > 0 && uint64_t(v) > uint64_t(Limits::max()))) return std::nullopt;
        return T(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Limits::max() rounds up to a power of two as a double: the bound itself is outside.
        if (!(v >= double(Limits::min()) && v < double(Limits::max())) || v != std::floor(v)) return std::nullopt;
        return T(v);
    }
    return std::nullopt;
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
            const auto id = WholeNumber<uint32_t>(item.at(kKeyId));
            const auto width = WholeNumber<uint32_t>(item.at(kKeyWidth));
            const auto height = WholeNumber<uint32_t>(item.at(kKeyHeight));
            const auto phaseUs = item.contains(kKeyPhaseOffsetUs) ? WholeNumber<int32_t>(item.at(kKeyPhaseOffsetUs))
                                                                 : std::optional<int32_t>(0);
            if (!id || !width || !height || !phaseUs) continue;
            SimulatedDisplaySpec spec;
            spec.id = *id;
            spec.width = *width;
            spec.height = *height;
            spec.refreshHz = item.at(kKeyRefreshHz).get<double>();
            spec.phaseOffsetNs = int64_t{*phaseUs} * kNsPerUs;
            if (!ValidSpec(spec)) continue;
            spec.phaseOffsetNs = WithinOnePeriod(spec.phaseOffsetNs, spec.refreshHz);
            displays.push_back(spec);
        } catch (const nlohmann::json::exception&) {
            // A malformed entry is no display.
        }
    }
    return displays;
}

}  // namespace qarnix::framework
