// The two tables of start-up error texts.
#include <cstdio>
#include <string>

#include "qarnix/sdk.h"
#include "sdk/init_settings.h"

namespace qarnix {

namespace {

// Pairs one start-up error code with its static text. The texts are never copied or freed.
struct ErrorText {
    EVRInitError error;
    const char* text;
};

constexpr const char* kInitErrorUnknown = "Unknown error occurred.";
constexpr const char* kInitErrorSyntax = "Syntax error in settings: %s";
// Longer texts for GetInitErrorString. VRInitError_SettingsSyntax is absent because that code is
// formatted separately with the parse error.
constexpr ErrorText kInitErrorStrings[] = {
    {EVRInitError(0), "Success"},
    {EVRInitError(1), "Success"},
    {VRInitError_SettingsVersion, "Settings version did not match expected version."},
    {VRInitError_SettingsNotFound, "Settings could not be found."},
    {VRInitError_BackgroundProcess, "Background process is not available."},
    {VRInitError_NotReady, "System not ready, check VR Status for more information."},
    {VRInitError_VersionMismatch, "SDK version mismatch, please reinstall"},
    {VRInitError_SdkPathNotSet, "Environment variable QARNIX_SDK is not set properly."},
};

constexpr const char* kVRInitErrorUnknown = "Unknown Error";
// Short texts for VR_GetVRInitError. VRInitError_SdkPathNotSet has no entry here, so it yields
// "Unknown Error".
constexpr ErrorText kVRInitErrors[] = {
    {VRInitError_None, "Success"},
    {VRInitError_SettingsVersion, "Settings version mismatch"},
    {VRInitError_SettingsNotFound, "Settings not found"},
    {VRInitError_SettingsSyntax, "Syntax error in settings file"},
    {VRInitError_BackgroundProcess, "Qarnix System not found"},
    {VRInitError_NotReady, "Qarnix not ready (check status in system tray process)"},
    {VRInitError_VersionMismatch, "Qarnix SDK version mismatch (system tray process has different version than client)"},
};

// Scans the table linearly and returns the first matching text, or the fallback when nothing
// matches.
template <size_t N>
const char* Find(const ErrorText (&table)[N], EVRInitError error, const char* fallback) {
    for (const ErrorText& entry : table)
        if (entry.error == error) return entry.text;
    return fallback;
}

}  // namespace

// Writes nothing for a null buffer or a non-positive size. snprintf truncates and terminates: with
// bufferSize 8, "Success" (7 characters plus the terminator) fits exactly, while bufferSize 5
// gives "Succ".
void GetInitErrorString(EVRInitError error, char* buffer, int32_t bufferSize) {
    if (buffer == nullptr || bufferSize <= 0) return;
    try {
        if (error == VRInitError_SettingsSyntax) {
            // The syntax text embeds the last JSON parse error of the settings layer.
            std::snprintf(buffer, size_t(bufferSize), kInitErrorSyntax, sdk::LastSettingsParseError().c_str());
            return;
        }
        std::snprintf(buffer, size_t(bufferSize), "%s", Find(kInitErrorStrings, error, kInitErrorUnknown));
    } catch (...) {
        // Building the parse-error string may throw. The buffer is then left as an empty string,
        // which is writable because bufferSize is at least 1.
        buffer[0] = '\0';
    }
}

// Always returns a static, non-null text that the caller must not free.
const char* VR_GetVRInitError(EVRInitError error) { return Find(kVRInitErrors, error, kVRInitErrorUnknown); }

}  // namespace qarnix
