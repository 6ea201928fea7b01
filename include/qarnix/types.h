// Enumerations and constants shared by the whole Qarnix API.
#pragma once

#include <cstdint>

namespace qarnix {

inline constexpr const char* kSdkVersion = "v0.0.62";

// Values are fixed 32-bit numbers with no entry for 1, so code must not assume the set runs
// without gaps.
enum EVRInitError : int32_t {
    VRInitError_None = 0,
    VRInitError_SettingsVersion = 2,
    VRInitError_SettingsNotFound = 3,
    VRInitError_SettingsSyntax = 4,
    VRInitError_BackgroundProcess = 5,
    VRInitError_NotReady = 6,
    VRInitError_VersionMismatch = 7,
    VRInitError_SdkPathNotSet = 8,
};

// Numbered 0 to 6 in declaration order, each value written out so that reordering the list would
// not renumber it.
enum QarnixComponentType : int32_t {
    ComponentType_Rendering = 0,
    ComponentType_Settings = 1,
    ComponentType_Tracking = 2,
    ComponentType_UserInput = 3,
    ComponentType_Logger = 4,
    ComponentType_UserInterface = 5,
    ComponentType_PerformanceProfiling = 6,
};

// Numbered 0 to 5: the first three name files and the last three name directories.
enum QarnixSettingsType : int32_t {
    SettingsType_HmdSettingsFile = 0,
    SettingsType_SettingsFile = 1,
    SettingsType_AppsFile = 2,
    SettingsType_SystemDirectory = 3,
    SettingsType_DevicesDirectory = 4,
    SettingsType_SdkDirectory = 5,
};

// Lower numbers are more severe: an error is 0 and information is 2.
enum ELogLevel : int32_t {
    LogLevel_Error = 0,
    LogLevel_Warning = 1,
    LogLevel_Info = 2,
};

// Size of the path buffers the API fills (VR_GetSettingsPath and friends).
inline constexpr int kMaxPath = 260;

}  // namespace qarnix
