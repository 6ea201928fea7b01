// Reading the tracking configuration files and the marker position texts in them.
#include "tracking/tracking_config_files.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "qarnix/tracking_setup.h"
#include "core/log.h"
#include "settings/file_system_utils.h"

namespace qarnix {

namespace {

// Every message in this file is logged under this category; the "%s" in each message takes the
// calling function's name first.
constexpr const char* kLogCategory = "Tracking Utils";
constexpr const char* kMsgNoFile = "(%s) file \"%s\" does not exist";
constexpr const char* kMsgInvalidJson = "(%s) JSON file is invalid: %s.";
constexpr const char* kMsgNoTrackers = "(%s) trackers infomation not found in json file.";
constexpr const char* kMsgNoTrackersId = "(%s) trackers id infomation not found in json file.";
constexpr const char* kMsgNoTracking = "(%s) No tracking settings found.";
constexpr const char* kMsgNoLighthouse = "(%s) No Lighthouse settings found.";
constexpr const char* kMsgNoSerial = "(%s) No Lighthouse puck serial number setting found.";

// The key that must stand before '=' in a marker's options. The comparison is exact, so
// "position=1,2,3" and " pos=1,2,3" are both rejected.
constexpr const char* kOptionsName = "pos";
constexpr int kPositionComponents = 3;

using Json = nlohmann::json;

// Member of an object, or null when the value is not an object or lacks it.
const Json* Member(const Json& value, const char* name)
{
    // Arrays and scalars have no members, so a lookup on them yields null, just as a missing key
    // does.
    if (!value.is_object()) {
        return nullptr;
    }
    auto it = value.find(name);
    // A member that is present but explicitly null counts as missing. Callers therefore need only
    // one null check before testing the type.
    return it == value.end() || it->is_null() ? nullptr : &*it;
}

// On failure `out` keeps whatever it held, and the parser's message is logged under the caller's
// function name.
bool ParseJson(const char* text, const char* function, Json& out)
{
    try {
        out = Json::parse(text);
        return true;
    } catch (const Json::exception& e) {
        // Not only syntax: a number such as 1e400 that no double holds is a parse failure too.
        SdkLog(kLogCategory, LogLevel_Error, kMsgInvalidJson, function, e.what());
        return false;
    }
}

// Parses one component of "pos=x,y,z". strtof skips leading whitespace itself, and the loop below
// skips trailing spaces and tabs, so " 2 " parses as 2. "1.5x", an empty part, "inf", "nan" and
// values beyond float range such as "1e40" (strtof sets ERANGE) are all rejected.
bool ParseComponent(const std::string& text, float& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // errno is cleared first because strtof only sets it on a range error and never resets it.
    errno = 0;
    value = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE) {
        return false;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    return *end == '\0' && std::isfinite(value);
}

// A JSON number that fits Int: converting one outside its range is undefined.
template <typename Int>
bool NumberFits(const Json* value)
{
    if (value == nullptr || !value->is_number()) {
        return false;
    }
    // Checked in this order because the JSON library keeps non-negative integers as unsigned,
    // negative ones as signed and everything else as double.
    if (value->is_number_unsigned()) {
        return value->get<uint64_t>() <= uint64_t(std::numeric_limits<Int>::max());
    }
    if (value->is_number_integer()) {
        const int64_t v = value->get<int64_t>();
        return v >= std::numeric_limits<Int>::min() && v <= std::numeric_limits<Int>::max();
    }
    // A fractional number passes this check when it is in range. For int32, 2147483647.5 passes
    // because it is below 2147483648.0, and a later cast to the integer type truncates it toward
    // zero.
    const double d = value->get<double>();
    // The upper end is exclusive: max() + 1 is a power of two and exact as a double.
    return d >= double(std::numeric_limits<Int>::min()) && d < double(std::numeric_limits<Int>::max()) + 1.0;
}

// Truncates the name to kMarkerNameSize - 1 bytes and always writes a terminator, so `out` must
// have room for kMarkerNameSize bytes.
void CopyName(const std::string& name, char* out)
{
    size_t length = std::min<size_t>(name.size(), kMarkerNameSize - 1);
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
}

}  // namespace

bool OpenConfigFile(const std::string& sdkDirectory, const char* path, std::string& text)
{
    if (path == nullptr) {
        return false;
    }
    // The relative path is appended to sdkDirectory without adding a separator, so sdkDirectory
    // must already end in one.
    std::string fullPath = IsRootedPath(path) ? std::string(path) : sdkDirectory + path;
    // Binary mode keeps the bytes unchanged. An empty file still returns true with empty text, and
    // the JSON parser then rejects that text.
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        SdkLog(kLogCategory, LogLevel_Warning, kMsgNoFile, "OpenFile", fullPath.c_str());
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

// Any failure returns before `position` is written, so the caller's values survive a bad string.
// For "pos=1, 2 ,3" the parts are "1", " 2 " and "3", and the result is {1, 2, 3}.
bool ParseMarkerOptions(const std::string& options, float position[3])
{
    size_t equals = options.find('=');
    if (equals == std::string::npos || options.compare(0, equals, kOptionsName) != 0) {
        return false;
    }
    // For "pos=" the rest is empty and getline yields no parts, so the size check below rejects
    // it.
    std::vector<std::string> parts;
    std::stringstream rest(options.substr(equals + 1));
    for (std::string part; std::getline(rest, part, ',');) {
        parts.push_back(part);
    }
    // getline drops a trailing empty part; "1,2,3," must still fail.
    if (parts.size() != kPositionComponents || options.back() == ',') {
        return false;
    }
    float parsed[kPositionComponents];
    for (int i = 0; i < kPositionComponents; ++i) {
        if (!ParseComponent(parts[i], parsed[i])) {
            return false;
        }
    }
    for (int i = 0; i < kPositionComponents; ++i) {
        position[i] = parsed[i];
    }
    return true;
}

bool MarkersFromTrackersJson(const std::string& text, RigidBodyMarker* markers, uint32_t& count)
{
    constexpr const char* function = "PhaseSpaceRigidBodyMarkersFromConfigFile";
    Json document;
    if (!ParseJson(text.c_str(), function, document)) {
        return false;
    }
    const Json* trackers = Member(document, "trackers");
    if (trackers == nullptr) {
        SdkLog(kLogCategory, LogLevel_Info, kMsgNoTrackers, function);
        return false;
    }
    // Only the first tracker is read; any further trackers in the array are ignored.
    const Json* tracker = trackers->is_array() && !trackers->empty() ? &(*trackers)[0] : nullptr;
    const Json* trackerId = tracker == nullptr ? nullptr : Member(*tracker, "id");
    if (!NumberFits<int64_t>(trackerId)) {
        SdkLog(kLogCategory, LogLevel_Info, kMsgNoTrackersId, function);
        return false;
    }
    // `tracker` is non-null here, because NumberFits returned false for a null id.
    const Json* list = Member(*tracker, "markers");
    if (list == nullptr || !list->is_array() || markers == nullptr) {
        return false;
    }
    bool allParsed = true;
    uint32_t filled = 0;
    for (const Json& element : *list) {
        const Json* id = Member(element, "id");
        const Json* name = Member(element, "name");
        const Json* options = Member(element, "options");
        // A malformed element aborts the whole call before `count` is assigned, so the caller's
        // count is left unchanged.
        if (!NumberFits<int32_t>(id) || name == nullptr || options == nullptr || !name->is_string() ||
            !options->is_string()) {
            return false;
        }
        if (filled == kMaxRigidBodyMarkers) {
            allParsed = false;  // the callers' arrays end here
            break;
        }
        RigidBodyMarker& marker = markers[filled++];
        // The marker is reset before it is filled, so a marker whose options fail to parse keeps
        // the default position and is still counted.
        marker = RigidBodyMarker{};
        marker.trackerId = static_cast<uint32_t>(trackerId->get<int64_t>());
        marker.markerId = static_cast<int32_t>(id->get<double>());
        CopyName(name->get<std::string>(), marker.name);
        // The parse runs before `&& allParsed`, so every marker is parsed even after an earlier
        // failure.
        allParsed = ParseMarkerOptions(options->get<std::string>(), marker.position) && allParsed;
    }
    count = filled;
    return allParsed;
}

// The file is read in full first; a missing file logs a warning and the JSON step never runs.
bool MarkersFromTrackersFile(const std::string& sdkDirectory, const char* path, RigidBodyMarker* markers,
                             uint32_t& count)
{
    std::string text;
    return OpenConfigFile(sdkDirectory, path, text) && MarkersFromTrackersJson(text, markers, count);
}

// Each missing level of Tracking → Lighthouse → SerialNumber logs its own error; a serial number
// that is not a string counts as missing.
bool SerialFromLighthouseJson(const char* jsonText, char* serial)
{
    constexpr const char* function = "LighthouseSerialFromJson";
    Json document;
    if (jsonText == nullptr || serial == nullptr || !ParseJson(jsonText, function, document)) {
        return false;
    }
    const Json* tracking = Member(document, "Tracking");
    if (tracking == nullptr) {
        SdkLog(kLogCategory, LogLevel_Error, kMsgNoTracking, function);
        return false;
    }
    const Json* lighthouse = Member(*tracking, "Lighthouse");
    if (lighthouse == nullptr) {
        SdkLog(kLogCategory, LogLevel_Error, kMsgNoLighthouse, function);
        return false;
    }
    const Json* number = Member(*lighthouse, "SerialNumber");
    if (number == nullptr || !number->is_string()) {
        SdkLog(kLogCategory, LogLevel_Error, kMsgNoSerial, function);
        return false;
    }
    CopyName(number->get<std::string>(), serial);
    return true;
}

}  // namespace qarnix
