// Devices and system directories below the per-user config base, and the SDK directory from QARNIX_SDK.
#include "sdk/directories.h"

#include <string>

#include "platform/environment.h"
#include "sdk/sdk_state.h"
#include "sdk/sdk_texts.h"

namespace qarnix::sdk {

namespace {

std::string SdkDirectoryFromEnvironment() {
    auto value = platform::GetEnv(kEnvSdkDirectory);
    // Returns empty when the variable is unset, empty or not a directory.
    if (!value || value->empty() || !platform::IsDirectory(value->c_str())) return {};
    char last = value->back();
    // A separator is appended so a file name can be concatenated directly; "/opt/sdk" becomes
    // "/opt/sdk/".
    if (last != '/' && last != '\\') *value += '/';
    return *value;
}

}  // namespace

bool SetUpDirectories() {
    ClearDirectories();
    std::string base = platform::ConfigBaseDirectory();
    std::string devices = base.empty() ? std::string() : base + kDevicesSubdirectory;
    std::string system = base.empty() ? std::string() : base + kSystemSubdirectory;
    std::string sdk = SdkDirectoryFromEnvironment();
    // False when any directory is missing, but the partial set is still stored.
    bool complete = !devices.empty() && !system.empty() && !sdk.empty();
    SetDirectories(std::move(devices), std::move(system), std::move(sdk));
    return complete;
}

}  // namespace qarnix::sdk
