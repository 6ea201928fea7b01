// VR_GetSettingsPath: the settings files and directories the library uses.
#include <cstdio>
#include <string>

#include "qarnix/sdk.h"
#include "core/log.h"
#include "sdk/init_settings.h"
#include "sdk/sdk_state.h"
#include "sdk/sdk_texts.h"

namespace qarnix {

namespace {

// A path below a directory that is not set is no path at all: the result is empty.
std::string Below(const std::string& directory, const std::string& name) {
    return directory.empty() ? std::string() : directory + name;
}

}  // namespace

void VR_GetSettingsPath(QarnixSettingsType type, char* buffer) {
    if (buffer == nullptr) return;
    try {
        std::string path;
        switch (type) {
            case SettingsType_HmdSettingsFile:
                path = Below(sdk::DevicesDirectory(), sdk::HmdSettingsFileName());
                break;
            case SettingsType_SettingsFile:
                path = Below(sdk::SystemDirectory(), sdk::kSettingsFileName);
                break;
            case SettingsType_AppsFile:
                path = Below(sdk::SystemDirectory(), sdk::kAppsFileName);
                break;
            case SettingsType_SystemDirectory:
                path = sdk::SystemDirectory();
                break;
            case SettingsType_DevicesDirectory:
                path = sdk::DevicesDirectory();
                break;
            case SettingsType_SdkDirectory:
                path = sdk::SdkDirectory();
                break;
            default:
                SdkLog(sdk::kCategoryQarnix, LogLevel_Error, "%s", sdk::kLogUnknownSettingType);
                return;
        }
        std::snprintf(buffer, size_t(kMaxPath), "%s", path.c_str());
    } catch (...) {
        // nothing crosses the library boundary
    }
}

}  // namespace qarnix
