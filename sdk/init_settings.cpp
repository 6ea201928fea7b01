// Settings steps of start-up: the built-in defaults, the settings the background
// process publishes (or its settings.json), the HMD settings file and the lens map.
#include "sdk/init_settings.h"

#include <string>

#include "qarnix/settings.h"
#include "core/log.h"
#include "sdk/sdk_state.h"
#include "sdk/sdk_texts.h"
#include "sdk/settings_stores.h"
#include "settings/default_settings.h"
#include "settings/file_system_utils.h"
#include "settings/library_stores.h"
#include "settings/settings_json.h"
#include "settings/settings_resolver.h"
#include "system_link/shared_memory_segment.h"

namespace qarnix::sdk {

namespace {

// Log category for failures of the HMD settings file and the lens map.
constexpr const char* kCategoryHmdSettings = "HMDSettings";
// Main-store key whose string value names the HMD settings file inside the devices directory.
constexpr const char* kKeyHmdSettings = "HmdSettings";
// Used both when the published settings are absent (logged as info, not fatal) and when
// settings.json cannot be read (logged as error).
constexpr const char* kLogSettingsMissing =
    "SDK could not find the settings.json file. Running with default settings instead.";
constexpr const char* kLogSettingsUnloadable = "SDK could not load settings from 'settings.json'!";
constexpr const char* kLogSettingsSyntax =
    "There are syntax errors in settings.json file. Running with default settings instead.";
constexpr const char* kLogApplyingHmd = "Applying HMD settings from '%s'";
constexpr const char* kLogHmdFailed = "Failed to load HMD settings from '%s'.";
constexpr const char* kLogLoadingLensMap = "Load default hmd name and lens map.";
constexpr const char* kLogLensMapFailed = "Failed to parse FW-Lens map!";
constexpr const char* kLogApplyingOverride = "Applying override settings from '%s'";
// Paths were composed into 260-byte buffers: 259 characters at most.
constexpr size_t kMaxPathLength = kMaxPath - 1;

// Cuts longer paths to kMaxPathLength. A 300-character path keeps its first 259 characters.
std::string Bounded(std::string path) {
    if (path.size() > kMaxPathLength) path.resize(kMaxPathLength);
    return path;
}

// The user layer from the text the background process publishes.
EVRSettingsError LoadPublishedSettings() {
    // Only a null from Lock counts as absence. It becomes VRSettingsError_File, which
    // ApplySystemSettings treats as "run on defaults".
    SharedMemorySegment segment;
    segment.Open(kSettingsSegmentName);
    const uint8_t* text = segment.Lock(0, 0);
    if (text == nullptr) return VRSettingsError_File;
    // The text may lack its terminator: it ends with the segment at the latest.
    const std::string published = SegmentText(text, segment.RemainingSize(0));
    // The text is copied before unlocking, so parsing works on the copy and not on the shared
    // segment.
    segment.Unlock();
    return MainSettings().LoadJson(published.c_str());
}

}  // namespace

bool ApplyDefaultSettings() { return MainSettings().LoadDefaults(kDefaultSettingsDocument) == VRSettingsError_None; }

// Runs the published settings, then the HMD file, then the lens map. The order matters:
// HmdSettingsFileName reads "HmdSettings" from the main store, so the user layer must be loaded
// before the file name is chosen.
EVRInitError ApplySystemSettings() {
    switch (LoadPublishedSettings()) {
        case VRSettingsError_None:
            break;
        case VRSettingsError_File:
            SdkLog(kCategoryQarnix, LogLevel_Info, "%s", kLogSettingsMissing);
            break;
        // Any other load error ends start-up with VRInitError_SettingsNotFound.
        default:
            SdkLog(kCategoryQarnix, LogLevel_Error, "%s", kLogSettingsUnloadable);
            return VRInitError_SettingsNotFound;
    }

    // If the devices directory is unset, the path is just the bare file name.
    const std::string hmdPath = Bounded(DevicesDirectory() + HmdSettingsFileName());
    SdkLog(kCategoryQarnix, LogLevel_Info, kLogApplyingHmd, hmdPath.c_str());
    // Failing to load the HMD file is fatal for VR_Init.
    if (LoadSettingsFromFile(&HmdSettingsStore(), hmdPath.c_str()) != VRSettingsError_None) {
        SdkLog(kCategoryHmdSettings, LogLevel_Error, kLogHmdFailed, hmdPath.c_str());
        return VRInitError_SettingsNotFound;
    }

    SdkLog(kCategoryQarnix, LogLevel_Info, "%s", kLogLoadingLensMap);
    // A lens-map parse failure is only logged, and start-up still succeeds.
    if (LensMapStore().LoadJson(kLensMapDocument) != VRSettingsError_None)
        SdkLog(kCategoryHmdSettings, LogLevel_Error, "%s", kLogLensMapFailed);
    return VRInitError_None;
}

// Reads the whole file before parsing. A read failure and any other non-Ok result both return
// VRInitError_SettingsNotFound and differ only in the log text. A parse failure returns
// VRInitError_SettingsSyntax, whose message GetInitErrorString builds from LastSettingsParseError.
EVRInitError ApplyOverrideSettings() {
    const std::string path = SystemDirectory() + kSettingsFileName;
    SdkLog(kCategoryQarnix, LogLevel_Info, kLogApplyingOverride, path.c_str());

    std::string text;
    const int read = FileSystemUtils::LoadFileAsString(path.c_str(), text);
    if (read == FileSystemUtils::FileResult_CannotRead) {
        SdkLog(kCategoryQarnix, LogLevel_Error, "%s", kLogSettingsMissing);
        return VRInitError_SettingsNotFound;
    }
    if (read != FileSystemUtils::FileResult_Ok) {
        SdkLog(kCategoryQarnix, LogLevel_Error, "%s", kLogSettingsUnloadable);
        return VRInitError_SettingsNotFound;
    }
    switch (MainSettings().LoadJson(text.c_str())) {
        case VRSettingsError_None:
            return VRInitError_None;
        case VRSettingsError_JsonParse:
            SdkLog(kCategoryQarnix, LogLevel_Error, "%s", kLogSettingsSyntax);
            return VRInitError_SettingsSyntax;
        case VRSettingsError_File:
            SdkLog(kCategoryQarnix, LogLevel_Error, "%s", kLogSettingsMissing);
            return VRInitError_SettingsNotFound;
        default:
            SdkLog(kCategoryQarnix, LogLevel_Error, "%s", kLogSettingsUnloadable);
            return VRInitError_SettingsNotFound;
    }
}

// The main store answers first, copying into a zero-filled buffer of kSettingsStringSize. When the
// key is not set there, the built-in document decides. A missing or non-string value there gives
// an empty name.
std::string HmdSettingsFileName() {
    char name[kSettingsStringSize] = {};
    if (MainSettings().GetString(kKeyHmdSettings, name) != SettingSource_NotSet) return name;
    // Before VR_Init the main store holds no defaults yet: the built-in document
    // answers (parsed aside, so that the last parse error stays as it is).
    const nlohmann::json defaults = nlohmann::json::parse(kDefaultSettingsDocument, nullptr, false, true);
    const nlohmann::json* value = FindSetting(defaults, kKeyHmdSettings);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Forwards to the settings layer's record of its last failed JSON parse.
std::string LastSettingsParseError() { return LastJsonParseError(); }

}  // namespace qarnix::sdk
