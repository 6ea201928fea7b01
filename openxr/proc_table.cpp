// xrGetInstanceProcAddr: the table of the functions this runtime implements, with the
// extension each needs enabled on the instance.
#include <cstring>
#include <iterator>

#include "openxr/entry_guard.h"
#include "openxr/entry_points.h"
#include "openxr/extensions.h"
#include "openxr/runtime_state.h"

namespace qarnix::openxr {

namespace {

// Each entry holds a function's name as the application asks for it, its implementation, and the
// extension the instance must have enabled.
struct ProcEntry {
    const char* name;
    PFN_xrVoidFunction function;
    const char* extension;  // null: core
};

// Both macros store the function cast to PFN_xrVoidFunction; the caller casts it back to its real
// type before calling.
#define QARNIX_XR_CORE(name, implementation) {name, reinterpret_cast<PFN_xrVoidFunction>(&implementation), nullptr}
#define QARNIX_XR_EXT(name, implementation, extension) \
    {name, reinterpret_cast<PFN_xrVoidFunction>(&implementation), extension}

// The table is searched by exact name, so entry order does not affect the result. Core entries are
// handed to any instance; the three extension entries are handed out only when the instance
// enabled their extension.
const ProcEntry kProcs[] = {
    QARNIX_XR_CORE("xrGetInstanceProcAddr", GetInstanceProcAddr),
    QARNIX_XR_CORE("xrEnumerateApiLayerProperties", EnumerateApiLayerProperties),
    QARNIX_XR_CORE("xrEnumerateInstanceExtensionProperties", EnumerateInstanceExtensionProperties),
    QARNIX_XR_CORE("xrCreateInstance", CreateInstance),
    QARNIX_XR_CORE("xrDestroyInstance", DestroyInstance),
    QARNIX_XR_CORE("xrGetInstanceProperties", GetInstanceProperties),
    QARNIX_XR_CORE("xrPollEvent", PollEvent),
    QARNIX_XR_CORE("xrResultToString", ResultToString),
    QARNIX_XR_CORE("xrStructureTypeToString", StructureTypeToString),
    QARNIX_XR_CORE("xrStringToPath", StringToPath),
    QARNIX_XR_CORE("xrPathToString", PathToString),
    QARNIX_XR_CORE("xrGetSystem", GetSystem),
    QARNIX_XR_CORE("xrGetSystemProperties", GetSystemProperties),
    QARNIX_XR_CORE("xrEnumerateEnvironmentBlendModes", EnumerateEnvironmentBlendModes),
    QARNIX_XR_CORE("xrEnumerateViewConfigurations", EnumerateViewConfigurations),
    QARNIX_XR_CORE("xrGetViewConfigurationProperties", GetViewConfigurationProperties),
    QARNIX_XR_CORE("xrEnumerateViewConfigurationViews", EnumerateViewConfigurationViews),
    QARNIX_XR_CORE("xrCreateSession", CreateSession),
    QARNIX_XR_CORE("xrDestroySession", DestroySession),
    QARNIX_XR_CORE("xrBeginSession", BeginSession),
    QARNIX_XR_CORE("xrEndSession", EndSession),
    QARNIX_XR_CORE("xrRequestExitSession", RequestExitSession),
    QARNIX_XR_CORE("xrEnumerateReferenceSpaces", EnumerateReferenceSpaces),
    QARNIX_XR_CORE("xrCreateReferenceSpace", CreateReferenceSpace),
    QARNIX_XR_CORE("xrGetReferenceSpaceBoundsRect", GetReferenceSpaceBoundsRect),
    QARNIX_XR_CORE("xrCreateActionSpace", CreateActionSpace),
    QARNIX_XR_CORE("xrLocateSpace", LocateSpace),
    QARNIX_XR_CORE("xrDestroySpace", DestroySpace),
    QARNIX_XR_CORE("xrEnumerateSwapchainFormats", EnumerateSwapchainFormats),
    QARNIX_XR_CORE("xrCreateSwapchain", CreateSwapchain),
    QARNIX_XR_CORE("xrDestroySwapchain", DestroySwapchain),
    QARNIX_XR_CORE("xrEnumerateSwapchainImages", EnumerateSwapchainImages),
    QARNIX_XR_CORE("xrAcquireSwapchainImage", AcquireSwapchainImage),
    QARNIX_XR_CORE("xrWaitSwapchainImage", WaitSwapchainImage),
    QARNIX_XR_CORE("xrReleaseSwapchainImage", ReleaseSwapchainImage),
    QARNIX_XR_CORE("xrWaitFrame", WaitFrame),
    QARNIX_XR_CORE("xrBeginFrame", BeginFrame),
    QARNIX_XR_CORE("xrEndFrame", EndFrame),
    QARNIX_XR_CORE("xrLocateViews", LocateViews),
    QARNIX_XR_CORE("xrCreateActionSet", CreateActionSet),
    QARNIX_XR_CORE("xrDestroyActionSet", DestroyActionSet),
    QARNIX_XR_CORE("xrCreateAction", CreateAction),
    QARNIX_XR_CORE("xrDestroyAction", DestroyAction),
    QARNIX_XR_CORE("xrSuggestInteractionProfileBindings", SuggestInteractionProfileBindings),
    QARNIX_XR_CORE("xrAttachSessionActionSets", AttachSessionActionSets),
    QARNIX_XR_CORE("xrGetCurrentInteractionProfile", GetCurrentInteractionProfile),
    QARNIX_XR_CORE("xrGetActionStateBoolean", GetActionStateBoolean),
    QARNIX_XR_CORE("xrGetActionStateFloat", GetActionStateFloat),
    QARNIX_XR_CORE("xrGetActionStateVector2f", GetActionStateVector2f),
    QARNIX_XR_CORE("xrGetActionStatePose", GetActionStatePose),
    QARNIX_XR_CORE("xrSyncActions", SyncActions),
    QARNIX_XR_CORE("xrEnumerateBoundSourcesForAction", EnumerateBoundSourcesForAction),
    QARNIX_XR_CORE("xrGetInputSourceLocalizedName", GetInputSourceLocalizedName),
    QARNIX_XR_CORE("xrApplyHapticFeedback", ApplyHapticFeedback),
    QARNIX_XR_CORE("xrStopHapticFeedback", StopHapticFeedback),
    QARNIX_XR_EXT("xrGetOpenGLGraphicsRequirementsKHR", GetOpenGLGraphicsRequirementsKHR, kOpenGlEnable),
    QARNIX_XR_EXT("xrConvertTimespecTimeToTimeKHR", ConvertTimespecTimeToTimeKHR, kConvertTimespecTime),
    QARNIX_XR_EXT("xrConvertTimeToTimespecTimeKHR", ConvertTimeToTimespecTimeKHR, kConvertTimespecTime),
};

#undef QARNIX_XR_CORE
#undef QARNIX_XR_EXT

// Functions that work without an instance.
bool IsGlobal(const char* name) {
    // Exactly these three names may be looked up with XR_NULL_HANDLE.
    return std::strcmp(name, "xrEnumerateInstanceExtensionProperties") == 0 ||
           std::strcmp(name, "xrEnumerateApiLayerProperties") == 0 || std::strcmp(name, "xrCreateInstance") == 0;
}

}  // namespace

XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance handle, const char* name, PFN_xrVoidFunction* function) {
    // The whole lookup runs inside Guarded under the function's OpenXR name.
    return Guarded("xrGetInstanceProcAddr", [&]() -> XrResult {
        // With no place to write the result, the call is refused before anything else is checked.
        if (function == nullptr) return XR_ERROR_VALIDATION_FAILURE;
        *function = nullptr;
        // The output is cleared first, so every failure below leaves *function null.
        if (name == nullptr) return XR_ERROR_VALIDATION_FAILURE;
        Instance* instance = nullptr;
        if (handle == XR_NULL_HANDLE) {
            // A null handle with a non-global name is refused, so xrGetSystem asked for without an
            // instance gives XR_ERROR_HANDLE_INVALID.
            if (!IsGlobal(name)) return XR_ERROR_HANDLE_INVALID;
        } else {
            // A non-null handle must name a live instance; with one, the three global functions
            // are handed out as well.
            instance = FindInstance(handle);
            if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
        }
        // This is a linear scan by exact string comparison, so case and spelling must match the
        // OpenXR name.
        for (const ProcEntry& entry : kProcs) {
            if (std::strcmp(entry.name, name) != 0) continue;
            // An implemented extension function still counts as unsupported on an instance that
            // did not enable its extension: xrConvertTimespecTimeToTimeKHR without
            // kConvertTimespecTime gives XR_ERROR_FUNCTION_UNSUPPORTED.
            if (entry.extension != nullptr && (instance == nullptr || !instance->HasExtension(entry.extension)))
                return XR_ERROR_FUNCTION_UNSUPPORTED;
            *function = entry.function;
            return XR_SUCCESS;
        }
        // Names missing from the table are reported as unsupported, not invalid.
        return XR_ERROR_FUNCTION_UNSUPPORTED;
    });
}

}  // namespace qarnix::openxr
