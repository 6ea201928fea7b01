// Texts the entry points write: log lines, message-box text, environment variable names.
#pragma once

namespace qarnix::sdk {

// Category of most SDK log lines.
inline constexpr const char* kCategoryQarnix = "Qarnix";
// Category of the not-installed text when message boxes are off.
inline constexpr const char* kCategoryQarnixSdk = "Qarnix SDK";

// The SDK directory is taken from this variable, with a trailing separator added.
inline constexpr const char* kEnvSdkDirectory = "QARNIX_SDK";
// Read twice: once at library load, to suppress framework reports, and again in CommonInit, for
// the message box that VR_Init shows.
inline constexpr const char* kEnvInteractiveMessageBox = "QARNIX_INTERACTIVE_MESSAGE_BOX";
// Compared exactly and case-sensitively, so "True" or "FALSE" change nothing.
inline constexpr const char* kTrueText = "true";
inline constexpr const char* kFalseText = "false";

// Appended to the config base. Both subdirectories end in '/', so file names are concatenated
// directly onto them.
inline constexpr const char* kDevicesSubdirectory = "/Qarnix/Settings/Devices/";
inline constexpr const char* kSystemSubdirectory = "/Qarnix/Settings/System/";
inline constexpr const char* kBackgroundExecutable = "bin/QarnixSystem";
// Lives in the system directory. VR_InitBackground loads it, and VR_GetSettingsPath reports its
// path.
inline constexpr const char* kSettingsFileName = "settings.json";
// Used only for the path query of VR_GetSettingsPath.
inline constexpr const char* kAppsFileName = "apps.json";

inline constexpr const char* kLogGlobalInit = "SDK Global Init";
inline constexpr const char* kLogGlobalShutdown = "SDK Global Shutdown";
inline constexpr const char* kLogCouldNotConnect = "Could not connect to Background Process.";
inline constexpr const char* kNotInstalledText = "Qarnix SDK in not installed.\nPlease see documentation for how to install.";
inline constexpr const char* kNotInstalledCaption = "Error";
inline constexpr const char* kLogPipeMismatch = "Invalid Message. SDK Version mismatch.";
// The first %s is the version received, the second is ours. InitClient passes an empty received
// version when the status reply is invalid.
inline constexpr const char* kLogVersionMismatch = "SDK Version mismatch (%s vs %s).";
inline constexpr const char* kLogNotReady =
    "VR status is not ready. Background Process took too long to return a valid VR Status.";
inline constexpr const char* kLogApplyingDefaults = "Applying default SDK settings";
inline constexpr const char* kLogDefaultsFailed = "SDK could not load default settings on VR_Init!";
inline constexpr const char* kLogSdkVersion = "SDK Version: %s";
inline constexpr const char* kLogCreateProcessFailed = "Failed to create process: %s";
inline constexpr const char* kLogUnknownInterface = "Unknown Interface";
// Formatted with the component type cast to int.
inline constexpr const char* kLogServiceNotBuilt = "(VR_GetGenericInterface) Interface type %i is not available in this build.";
// Logged by VR_GetSettingsPath for a settings type it does not handle. The buffer is then left
// untouched.
inline constexpr const char* kLogUnknownSettingType = "Not a known setting type.";

}  // namespace qarnix::sdk
