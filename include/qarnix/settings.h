// IVRSettings: the two-layer, path-keyed settings store, and the file functions around it.
#pragma once

#include <cstdint>

#include "qarnix/qarnix_api.h"

namespace qarnix {

enum EVRSettingsError : int32_t {
    VRSettingsError_None = 0,
    VRSettingsError_WriteFailed = 2,
    VRSettingsError_ReadFailed = 3,
    VRSettingsError_WrongType = 4,
    VRSettingsError_JsonParse = 5,
    VRSettingsError_Memory = 6,
    VRSettingsError_InvalidParameters = 7,
    VRSettingsError_SystemUnreachable = 8,
    VRSettingsError_File = 9,
};

// Where a typed getter found its value; any non-zero value means found.
enum SettingSource : int32_t {
    SettingSource_NotSet = 0,
    SettingSource_Default = 1,
    SettingSource_User = 2,
};

// The unsized GetString writes at most this many bytes, terminator included;
// longer values are cut. Use the sized GetString for other buffer sizes.
inline constexpr uint32_t kSettingsStringSize = 256;

// Keys are paths like "Tracking/PhaseSpace/IpAddress", with optional bracketed
// array indices ("Bounds[2]x"). Getters look in the user layer first, then in
// the defaults layer; a missing key leaves the output untouched.
class IVRSettings {
public:
    virtual ~IVRSettings() = default;
    // Parses the text (comments allowed) and makes it the whole user layer.
    virtual EVRSettingsError LoadJson(const char* json) = 0;
    virtual bool GetErrorString(EVRSettingsError error, char* buffer, uint32_t bufferSize) = 0;
    virtual bool RemoveSetting(const char* key) = 0;
    virtual SettingSource GetBool(const char* key, bool* value) = 0;
    virtual SettingSource GetInt32(const char* key, int32_t* value) = 0;
    virtual SettingSource GetFloat(const char* key, float* value) = 0;
    // `value` must hold kSettingsStringSize bytes.
    virtual SettingSource GetString(const char* key, char* value) = 0;
    // `value` must hold four floats.
    virtual SettingSource GetFloat4(const char* key, float* value) = 0;
    virtual void SetBool(const char* key, bool value) = 0;
    virtual void SetInt32(const char* key, int32_t value) = 0;
    virtual void SetFloat(const char* key, float value) = 0;
    virtual void SetString(const char* key, const char* value) = 0;
    // Compact JSON of the user layer. With a null buffer, only `size` (text
    // length plus terminator) is stored; the buffer must hold that many bytes.
    virtual EVRSettingsError Dump(char* buffer, uint64_t* size) = 0;
    // Publishes the user layer to the background process and tells it so.
    virtual EVRSettingsError CommitSettings() = 0;
    // GetString into a buffer of `valueSize` bytes; longer values are cut,
    // always terminated when valueSize > 0.
    virtual SettingSource GetString(const char* key, char* value, uint32_t valueSize) = 0;
};

// Loads a JSON file into the store's user layer: 0, 5 (syntax), 7 (null path), 9 (unreadable).
QARNIX_API EVRSettingsError LoadSettingsFromFile(IVRSettings* settings, const char* path);
// Writes the store's user layer as compact JSON, replacing the file: 0, or 9.
QARNIX_API EVRSettingsError DumpSettingsToFile(IVRSettings* settings, const char* path);

}  // namespace qarnix
