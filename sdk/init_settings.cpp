// Settings steps of start-up. Until the settings store exists they apply nothing and succeed.
#include "sdk/init_settings.h"

namespace qarnix::sdk {

namespace {
// Default of "HmdSettings" until the settings store answers for it.
constexpr const char* kDefaultHmdSettingsFile = "HMD_Rev1.json";
}  // namespace

bool ApplyDefaultSettings() { return true; }

EVRInitError ApplySystemSettings() { return VRInitError_None; }

EVRInitError ApplyOverrideSettings() { return VRInitError_None; }

std::string HmdSettingsFileName() { return kDefaultHmdSettingsFile; }

std::string LastSettingsParseError() { return {}; }

}  // namespace qarnix::sdk
