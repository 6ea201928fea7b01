// Headset models QarnixSystem can simulate, and its JSON configuration file.
#include "tools/qarnix_system/system_config.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <nlohmann/json.hpp>

namespace qarnix::system {

namespace {

// One row of the built-in model table that ConfigForModel copies into a SystemConfig.
struct ModelEntry {
    const char* name;
    bool directMode;
    uint32_t leftDisplayId;
    uint32_t rightDisplayId;
    uint32_t singleSurfaceDisplayId;
    uint32_t displayWidth;  // of one display; a single surface carries two of them side by side
    uint32_t displayHeight;
    double refreshHz;
};

// Display identifiers of the simulated display driver: two panels, or one surface for both eyes.
constexpr ModelEntry kModels[] = {
    {"RazuduSim", true, 1, 2, 0, 1440, 2560, 60.0},
    {"Rev1", true, 1, 2, 0, 1440, 2560, 60.0},
    {"Rev3", true, 0, 0, 3, 2160, 2240, 60.0},
};

// These are exact, case-sensitive JSON key names. Changing one breaks existing configuration files
// and the help text in options.cpp.
constexpr const char* kKeyHmdModel = "HmdModel";
constexpr const char* kKeyVrStatus = "VrStatus";
constexpr const char* kKeyDirectMode = "DirectMode";
constexpr const char* kKeyLeftDisplayId = "LeftDisplayId";
constexpr const char* kKeyRightDisplayId = "RightDisplayId";
constexpr const char* kKeySingleSurfaceDisplayId = "SingleSurfaceDisplayId";
constexpr const char* kKeyDisplayRefreshHz = "DisplayRefreshHz";
constexpr const char* kKeyDisplayPhaseOffsetUs = "DisplayPhaseOffsetUs";
constexpr const char* kKeyDriverDisplayIds = "DriverDisplayIds";
// A phase offset is a fraction of a frame; more than this is a configuration mistake.
constexpr uint32_t kMaxPhaseOffsetUs = 100000;
constexpr const char* kKeyBounds = "Bounds";  // [[x, z], ...] in millimetres
// A play area is a handful of corners; this keeps the segment small.
constexpr size_t kMaxBoundsPoints = 1024;

// A conversion the file's number does not fit would be undefined: such a value is refused.
struct OutOfRange : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Converts a JSON number to T only when the value is whole and in range, and throws OutOfRange
// otherwise. For uint8_t: 300 and -1 are refused, 2.0 gives 2, 2.5 is refused. The unary + makes a
// one-byte T print as a number in the message.
template <typename T>
T WholeNumber(const nlohmann::json& value, const char* key) {
    using Limits = std::numeric_limits<T>;
    const auto refuse = [key] {
        throw OutOfRange("\"" + std::string(key) + "\" must be a whole number from " +
                         std::to_string(+Limits::min()) + " to " + std::to_string(+Limits::max()));
    };
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > uint64_t(Limits::max())) refuse();
        return T(v);
    }
    if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        // Only positive values are cast to uint64_t, so the upper-bound test never sees a wrapped
        // negative.
        if (v < int64_t(Limits::min()) || (v > 0 && uint64_t(v) > uint64_t(Limits::max()))) refuse();
        return T(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Written as a negated range test so that NaN, which fails every comparison, is also
        // refused.
        if (!(v >= double(Limits::min()) && v <= double(Limits::max())) || v != std::floor(v)) refuse();
        return T(v);
    }
    // Strings, booleans and other values fall through to the library's own type error.
    return value.get<T>();  // not a number: the library's type error
}

// NaN and infinities fail the comparison and are refused. A value that is not a number throws the
// library's type error from get.
float FloatNumber(const nlohmann::json& value, const char* key) {
    const double v = value.get<double>();
    if (!(std::fabs(v) <= double(std::numeric_limits<float>::max())))
        throw OutOfRange("\"" + std::string(key) + "\" holds a number beyond the float range");
    return float(v);
}

template <typename T>
void ReadIf(const nlohmann::json& doc, const char* key, T* out) {
    // A missing key leaves *out as it was. This is what lets a file override only some settings.
    if (!doc.contains(key)) return;
    if constexpr (std::is_same_v<T, bool>)
        *out = doc.at(key).get<bool>();
    else
        *out = WholeNumber<T>(doc.at(key), key);
}

bool ReadDisplayKeys(const nlohmann::json& doc, const std::string& path, SimulatedDisplays* displays,
                     std::string* error) {
    if (doc.contains(kKeyDisplayRefreshHz)) {
        const double rate = doc.at(kKeyDisplayRefreshHz).get<double>();
        // The rate may only be lowered. It is checked against modelRefreshHz, so the model must
        // already be applied, which LoadConfigFile does first. NaN fails the "> 0" test.
        if (!(rate > 0.0) || rate > displays->modelRefreshHz) {
            *error = path + ": \"DisplayRefreshHz\" must be above 0 and at most the model's " +
                     std::to_string(displays->modelRefreshHz) + " Hz";
            return false;
        }
        displays->refreshHz = rate;
    }
    if (doc.contains(kKeyDisplayPhaseOffsetUs)) {
        const uint32_t offset = WholeNumber<uint32_t>(doc.at(kKeyDisplayPhaseOffsetUs), kKeyDisplayPhaseOffsetUs);
        if (offset > kMaxPhaseOffsetUs) {
            *error = path + ": \"DisplayPhaseOffsetUs\" must be at most " + std::to_string(kMaxPhaseOffsetUs);
            return false;
        }
        displays->phaseOffsetUs = offset;
    }
    // The file's list replaces the current one entirely. Even an empty array sets the flag, which
    // leaves the driver with no displays.
    if (doc.contains(kKeyDriverDisplayIds)) {
        const auto& ids = doc.at(kKeyDriverDisplayIds);
        if (!ids.is_array()) throw std::invalid_argument("\"DriverDisplayIds\" must be a list of display identifiers");
        displays->driverDisplayIds.clear();
        for (const auto& id : ids) displays->driverDisplayIds.push_back(WholeNumber<uint32_t>(id, kKeyDriverDisplayIds));
        displays->driverDisplayIdsSet = true;
    }
    return true;
}

}  // namespace

// Only an exact name matches. HMD information and display size and rates are reset. Status,
// bounds, phase offset and driver ids keep their current values.
bool ConfigForModel(const std::string& model, SystemConfig* config) {
    for (const ModelEntry& entry : kModels) {
        if (model != entry.name) continue;
        config->hmdModel = entry.name;
        config->hmdInfo = HmdInfoRecord{};
        config->hmdInfo.flags = entry.directMode ? kHmdInfoDirectMode : 0;
        config->hmdInfo.leftDisplayId = entry.leftDisplayId;
        config->hmdInfo.rightDisplayId = entry.rightDisplayId;
        config->hmdInfo.singleSurfaceDisplayId = entry.singleSurfaceDisplayId;
        // A single surface holds both panels side by side, so Rev3's 2160 becomes 4320.
        config->displays.width = entry.singleSurfaceDisplayId ? 2 * entry.displayWidth : entry.displayWidth;
        config->displays.height = entry.displayHeight;
        // Both rates are reset, so a lower rate from an earlier file does not survive a model
        // change.
        config->displays.modelRefreshHz = config->displays.refreshHz = entry.refreshHz;
        return true;
    }
    return false;
}

// Keys are applied over the current config in a fixed order. A failure part way through leaves the
// keys already read in place.
bool LoadConfigFile(const std::string& path, SystemConfig* config, std::string* error, bool modelChosen) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    try {
        // The last argument lets the file contain comments. Parse errors throw and are caught
        // below.
        nlohmann::json doc = nlohmann::json::parse(in, nullptr, true, true);
        if (!doc.is_object()) {
            *error = path + ": not a JSON object";
            return false;
        }
        if (doc.contains(kKeyHmdModel)) {
            std::string model = doc.at(kKeyHmdModel).get<std::string>();
            SystemConfig described;
            // With a model named on the command line, the file's model goes into a scratch config.
            // Its name is only checked there.
            if (!ConfigForModel(model, modelChosen ? &described : config)) {
                *error = path + ": unknown headset model \"" + model + "\" (known: " + KnownModels() + ")";
                return false;
            }
        }
        ReadIf(doc, kKeyVrStatus, &config->vrStatus);
        // DirectMode defaults to the current flag. The flags are then rewritten to hold that bit
        // alone.
        bool directMode = (config->hmdInfo.flags & kHmdInfoDirectMode) != 0;
        ReadIf(doc, kKeyDirectMode, &directMode);
        config->hmdInfo.flags = directMode ? kHmdInfoDirectMode : 0;
        ReadIf(doc, kKeyLeftDisplayId, &config->hmdInfo.leftDisplayId);
        ReadIf(doc, kKeyRightDisplayId, &config->hmdInfo.rightDisplayId);
        ReadIf(doc, kKeySingleSurfaceDisplayId, &config->hmdInfo.singleSurfaceDisplayId);
        // Read after HmdModel, so the refresh-rate limit is the rate of the model just chosen.
        if (!ReadDisplayKeys(doc, path, &config->displays, error)) return false;
        if (doc.contains(kKeyBounds)) {
            const auto& points = doc.at(kKeyBounds);
            // The point count is checked before the old bounds are cleared. Each point needs at
            // least two elements; at() throws otherwise, and extra elements are ignored.
            if (!points.is_array() || points.size() > kMaxBoundsPoints) {
                *error = path + ": \"Bounds\" must be a list of at most " + std::to_string(kMaxBoundsPoints) +
                         " [x, z] points";
                return false;
            }
            config->bounds.clear();
            for (const auto& point : points)
                config->bounds.push_back({FloatNumber(point.at(0), kKeyBounds), FloatNumber(point.at(1), kKeyBounds)});
        }
        return true;
    } catch (const std::exception& e) {
        *error = path + ": " + e.what();
        return false;
    }
}

// An explicit list is returned as given, even when empty. Otherwise the non-zero HMD identifiers
// are used: RazuduSim gives {1, 2} and Rev3 gives {3}.
std::vector<uint32_t> DriverDisplayIds(const SystemConfig& config) {
    if (config.displays.driverDisplayIdsSet) return config.displays.driverDisplayIds;
    std::vector<uint32_t> ids;
    for (uint32_t id : {config.hmdInfo.leftDisplayId, config.hmdInfo.rightDisplayId,
                        config.hmdInfo.singleSurfaceDisplayId})
        if (id != 0) ids.push_back(id);
    return ids;
}

// Models are listed in table order, e.g. "RazuduSim, Rev1, Rev3".
std::string KnownModels() {
    std::string names;
    for (const ModelEntry& entry : kModels) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

}  // namespace qarnix::system
