// The settings store: typed lookups fall through from the user layer to the
// defaults layer; writes go to the user layer only.
#include "settings/vr_settings_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "settings/settings_commit.h"
#include "settings/settings_json.h"
#include "settings/settings_resolver.h"

namespace qarnix {
namespace {

// Log category shared by every warning this store writes.
constexpr const char* kCategory = "Settings";
// Filled by Find with the getter's type name, then the key, e.g. Bool Setting for "a.b" has not
// been set.
constexpr const char* kNotSet = "%s Setting for \"%s\" has not been set.";
constexpr const char* kDumpNothing = "%s was called with both parameters set to NULL, causing it to do nothing.";
constexpr const char* kDumpName = "qarnix::VRSettingsImpl::Dump";
// Refused sets: the key is not repeated when it is no text the log could hold.
constexpr const char* kNotUtf8 = "Setting not set: its key or text is not valid UTF-8.";
// Filled with the key, then one of the three reasons below, chosen from the CreateRefusal that
// FindOrCreateSetting reports.
constexpr const char* kRefused = "Setting for \"%s\" not set: %s.";
constexpr const char* kBadIndex = "an index is not a number from 0 to 2147483647";
constexpr const char* kTooDeep = "the key nests deeper than a settings document may";
constexpr const char* kTooManyElements = "it would add more than 65536 array elements";

// GetErrorString scans kErrorTexts from the start, so the order of entries does not matter; a code
// that is not listed falls to kUnknownError.
struct ErrorText {
    EVRSettingsError error;
    const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {VRSettingsError_None, "Success - no error"},
    {VRSettingsError_WriteFailed, "Error write failed. Section may not exist in SDK"},
    {VRSettingsError_ReadFailed, "Error read failed. Variable or section may not exist"},
    {VRSettingsError_WrongType, "Error trying to get an exisiting key with the wrong type"},
    {VRSettingsError_JsonParse, "Error in parsing json passed by the user."},
    {VRSettingsError_Memory, "Error in an internal memory allocation."},
    {VRSettingsError_InvalidParameters, "Function was called with a set of invalid parameters"},
    {VRSettingsError_File, "Error trying to open, read from, or write to a file"},
};
constexpr const char* kUnknownError = "Not recognized - no such error exists";

// Copies with truncation; always terminates when the buffer has room for anything.
void CopyBounded(const std::string& text, char* buffer, size_t bufferSize) {
    // Nothing can be written. With bufferSize 1, only the terminator fits and the result is empty
    // text.
    if (buffer == nullptr || bufferSize == 0) return;
    // Example: text "abc" with bufferSize 3 gives n = 2, so the buffer holds "ab" and its
    // terminator.
    size_t n = std::min(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// NaN gives 0. Values at or past either end of the int32 range clamp to that end, e.g. 3e9 gives
// 2147483647. Others truncate toward zero, e.g. -2.7 gives -2, so the final cast never sees a
// value out of range.
int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Parses into a temporary, so a failed parse leaves the layer as it was. A successful parse
// replaces the layer whole; it is not merged.
EVRSettingsError LoadLayer(const char* text, nlohmann::json& layer) {
    nlohmann::json parsed;
    if (!ParseSettingsJson(text, &parsed)) return VRSettingsError_JsonParse;
    layer = std::move(parsed);
    return VRSettingsError_None;
}

}  // namespace

// Tokenises the key once for both layers. The user layer is tried first, then the defaults. accept
// both checks the type and writes the out-value, so only the layer that answers fills it.
template <typename Accept>
SettingSource VRSettingsImpl::Find(const char* key, const char* typeName, Accept&& accept) noexcept {
    try {
        // A null key names nothing (an empty key would name the whole layer).
        if (key == nullptr) {
            SdkLog(kCategory, LogLevel_Warning, kNotSet, typeName, "(null)");
            return SettingSource_NotSet;
        }
        const std::string path = key;
        const std::vector<KeyToken> tokens = TokenizeSettingsKey(path);
        // A user value of the wrong type does not hide a default. Example: user "x" is "text" and
        // the default "x" is 3; GetInt32 skips the string and returns Default with 3.
        if (const nlohmann::json* v = FindSetting(user_, tokens); v != nullptr && accept(*v)) return SettingSource_User;
        if (const nlohmann::json* v = FindSetting(defaults_, tokens); v != nullptr && accept(*v))
            return SettingSource_Default;
        SdkLog(kCategory, LogLevel_Warning, kNotSet, typeName, path.c_str());
    } catch (...) {
    }
    // Any exception also ends here, as NotSet, without the warning.
    return SettingSource_NotSet;
}

template <typename Value>
void VRSettingsImpl::Set(const char* key, Value&& value) noexcept {
    if (key == nullptr) return;
    // Built before the try, so the generation advances whether the value is stored, refused or
    // throws. A null key returns before it and counts nothing.
    ChangeScope change(*this);
    try {
        // Only what can be written out and read back is stored; a commit would fail later.
        if (!IsValidUtf8(key)) {
            SdkLog(kCategory, LogLevel_Warning, kNotUtf8);
            return;
        }
        CreateRefusal refusal = CreateRefusal::None;
        // Missing objects, members and array elements along the path are created on the way. On
        // refusal the layer is unchanged.
        if (nlohmann::json* target = FindOrCreateSetting(user_, key, &refusal)) {
            *target = std::forward<Value>(value);
            return;
        }
        // Any other refusal is reported as a bad index.
        const char* why = refusal == CreateRefusal::TooDeep           ? kTooDeep
                          : refusal == CreateRefusal::TooManyElements ? kTooManyElements
                                                                      : kBadIndex;
        SdkLog(kCategory, LogLevel_Warning, kRefused, key, why);
    } catch (...) {
    }
}

// Replaces the whole user layer. A parse failure returns JsonParse and keeps the old layer, though
// the generation still advances.
EVRSettingsError VRSettingsImpl::LoadJson(const char* json) noexcept {
    ChangeScope change(*this);
    try {
        return LoadLayer(json, user_);
    } catch (...) {
        return VRSettingsError_Memory;
    }
}

// Same as LoadJson, but replaces the defaults layer; later lookups fall back to it.
EVRSettingsError VRSettingsImpl::LoadDefaults(const char* json) noexcept {
    ChangeScope change(*this);
    try {
        return LoadLayer(json, defaults_);
    } catch (...) {
        return VRSettingsError_Memory;
    }
}

// Reads only the static table, so no change is counted. It still returns false for an unknown code
// after writing kUnknownError.
bool VRSettingsImpl::GetErrorString(EVRSettingsError error, char* buffer, uint32_t bufferSize) noexcept {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.error == error) {
            CopyBounded(entry.text, buffer, bufferSize);
            return true;
        }
    }
    CopyBounded(kUnknownError, buffer, bufferSize);
    return false;
}

// Removes only from the user layer, so a default under the same key shows through on the next get.
bool VRSettingsImpl::RemoveSetting(const char* key) noexcept {
    ChangeScope change(*this);
    try {
        return key != nullptr && RemoveSettingAt(user_, key);
    } catch (...) {
        return false;
    }
}

SettingSource VRSettingsImpl::GetBool(const char* key, bool* value) noexcept {
    return Find(key, "Bool", [&](const nlohmann::json& v) {
        // Only JSON booleans are accepted; a number such as 1 does not read as true.
        if (!v.is_boolean()) return false;
        if (value != nullptr) *value = v.get<bool>();
        return true;
    });
}

SettingSource VRSettingsImpl::GetInt32(const char* key, int32_t* value) noexcept {
    return Find(key, "Int32", [&](const nlohmann::json& v) {
        if (!v.is_number()) return false;
        // Any JSON number is accepted, including fractions. It is read as a double and then
        // truncated, e.g. 2.9 gives 2.
        if (value != nullptr) *value = TruncateToInt32(v.get<double>());
        return true;
    });
}

SettingSource VRSettingsImpl::GetFloat(const char* key, float* value) noexcept {
    return Find(key, "Float", [&](const nlohmann::json& v) {
        if (!v.is_number()) return false;
        // Narrowed from double, so precision beyond float's is lost.
        if (value != nullptr) *value = static_cast<float>(v.get<double>());
        return true;
    });
}

SettingSource VRSettingsImpl::GetString(const char* key, char* value) noexcept {
    // Assumes the caller's buffer holds kSettingsStringSize bytes.
    return GetString(key, value, kSettingsStringSize);
}

SettingSource VRSettingsImpl::GetString(const char* key, char* value, uint32_t valueSize) noexcept {
    return Find(key, "String", [&](const nlohmann::json& v) {
        if (!v.is_string()) return false;
        // A null value buffer is ignored by CopyBounded, so the lookup still reports where the
        // string was found.
        CopyBounded(v.get_ref<const std::string&>(), value, valueSize);
        return true;
    });
}

SettingSource VRSettingsImpl::GetFloat4(const char* key, float* value) noexcept {
    constexpr size_t kFloat4Count = 4;
    return Find(key, "Float4", [&](const nlohmann::json& v) {
        // Exactly four elements are required. An array of three is rejected, and the lookup falls
        // through to the defaults.
        if (!v.is_array() || v.size() != kFloat4Count) return false;
        if (value != nullptr) {
            // An element that is not a number reads as 0.
            for (size_t i = 0; i < kFloat4Count; ++i)
                value[i] = v[i].is_number() ? static_cast<float>(v[i].get<double>()) : 0.0f;
        }
        return true;
    });
}

void VRSettingsImpl::SetBool(const char* key, bool value) noexcept { Set(key, value); }
void VRSettingsImpl::SetInt32(const char* key, int32_t value) noexcept { Set(key, value); }
// Widened to double so the JSON holds a number. SetInt32 stores an integer instead.
void VRSettingsImpl::SetFloat(const char* key, float value) noexcept { Set(key, static_cast<double>(value)); }

void VRSettingsImpl::SetString(const char* key, const char* value) noexcept {
    // A null text has no JSON form; the setting keeps its value.
    if (value == nullptr) return;
    try {
        // Checks the text here; the key is checked inside Set. Building the std::string may throw,
        // which is caught below.
        if (!IsValidUtf8(value)) {
            SdkLog(kCategory, LogLevel_Warning, kNotUtf8);
            return;
        }
        Set(key, std::string(value));
    } catch (...) {
    }
}

std::string VRSettingsImpl::DumpUserLayer() const { return DumpSettingsJson(user_); }

// Both pointers may be given at once. Called with only size, it reports the bytes needed including
// the terminator, e.g. "{}" gives 3. The buffer must hold that many bytes.
EVRSettingsError VRSettingsImpl::Dump(char* buffer, uint64_t* size) noexcept {
    if (buffer == nullptr && size == nullptr) {
        SdkLog(kCategory, LogLevel_Warning, kDumpNothing, kDumpName);
        return VRSettingsError_InvalidParameters;
    }
    try {
        const std::string text = DumpUserLayer();
        if (size != nullptr) *size = text.size() + 1;
        if (buffer != nullptr) std::memcpy(buffer, text.c_str(), text.size() + 1);
        return VRSettingsError_None;
    } catch (...) {
        return VRSettingsError_Memory;
    }
}

// Hands the whole store to CommitUserSettings; no change is counted here.
EVRSettingsError VRSettingsImpl::CommitSettings() noexcept {
    try {
        return CommitUserSettings(*this);
    } catch (...) {
        return VRSettingsError_Memory;
    }
}

}  // namespace qarnix
