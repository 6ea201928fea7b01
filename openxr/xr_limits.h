// Fixed numbers of the runtime: its identity, version and limits.
#pragma once
#include <cstdint>

#include <openxr/openxr.h>

namespace qarnix::openxr {

inline constexpr const char* kRuntimeName = "Qarnix";
inline constexpr XrVersion kRuntimeVersion = XR_MAKE_VERSION(0, 0, 62);
inline constexpr XrVersion kApiVersion = XR_MAKE_VERSION(1, 0, XR_VERSION_PATCH(XR_CURRENT_API_VERSION));
inline constexpr XrSystemId kHmdSystemId = 1;
inline constexpr uint32_t kVendorId = 0x51D4;  // the headset's USB vendor number
inline constexpr uint32_t kMaxLayerCount = XR_MIN_COMPOSITION_LAYERS_SUPPORTED;
inline constexpr uint32_t kMaxSwapchainSize = 4096;
// OpenGL versions of the application's context: the runtime only reads its textures.
inline constexpr XrVersion kMinOpenGlVersion = XR_MAKE_VERSION(3, 3, 0);
inline constexpr XrVersion kMaxOpenGlVersion = XR_MAKE_VERSION(4, 6, 0);

}  // namespace qarnix::openxr
