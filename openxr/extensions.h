// The instance extensions the runtime offers.
#pragma once
#include <cstdint>
#include <string>

namespace qarnix::openxr {

// One offered extension, with its name and the extension version reported for it.
struct ExtensionInfo {
    const char* name;
    uint32_t version;
};

inline constexpr const char* kOpenGlEnable = "XR_KHR_opengl_enable";
inline constexpr const char* kEglEnable = "XR_MNDX_egl_enable";
inline constexpr const char* kConvertTimespecTime = "XR_KHR_convert_timespec_time";

// Every entry here is reported as offered by IsOfferedExtension; the number beside each name is
// its extension version.
inline constexpr ExtensionInfo kExtensions[] = {
    {kOpenGlEnable, 10},
    {kEglEnable, 1},
    {kConvertTimespecTime, 1},
};

bool IsOfferedExtension(const std::string& name);

}  // namespace qarnix::openxr
