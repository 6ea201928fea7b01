// An installed headset comes with its HMD settings file; the simulated one gets
// a minimal file: its model name and the inertial sensor it carries.
#include "tools/qarnix_system/hmd_settings_file.h"

#include <filesystem>

#include "qarnix/qarnix.h"
#include "core/log.h"
#include "settings/vr_settings_impl.h"
#include "tools/qarnix_system/system_texts.h"

namespace qarnix::system {

namespace {
constexpr const char* kKeyName = "Name";
constexpr const char* kKeyHmdImu = "Tracking/HmdImu";
constexpr const char* kSimulatedImu = "Yei";
}  // namespace

void ProvideHmdSettingsFile(const SystemConfig& config) {
    char path[kMaxPath] = {};
    VR_GetSettingsPath(SettingsType_HmdSettingsFile, path);
    std::error_code error;
    const std::filesystem::path file(path);
    if (path[0] == '\0' || !file.has_filename() || std::filesystem::exists(file, error)) return;
    std::filesystem::create_directories(file.parent_path(), error);

    VRSettingsImpl hmd;
    hmd.SetString(kKeyName, config.hmdModel.c_str());
    hmd.SetString(kKeyHmdImu, kSimulatedImu);
    if (DumpSettingsToFile(&hmd, path) == VRSettingsError_None)
        SdkLog(kCategorySystem, LogLevel_Info, kLogHmdFileWritten, path);
    else
        SdkLog(kCategorySystem, LogLevel_Warning, kLogHmdFileNotWritten, path);
}

}  // namespace qarnix::system
