// Instance-level entry points: extensions, creation and destruction, properties, events,
// the string forms of results and structure types, semantic paths.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <openxr/openxr_reflection.h>

#include "openxr/entry_guard.h"
#include "openxr/entry_points.h"
#include "openxr/extensions.h"
#include "openxr/headset.h"
#include "openxr/runtime_state.h"
#include "openxr/runtime_trace.h"
#include "openxr/two_call.h"
#include "openxr/xr_limits.h"

namespace qarnix::openxr {

namespace {

// Writes the known name, or else the prefix followed by the enum's integer value. snprintf
// truncates to size and terminates the text. Example: an unlisted failure code -1000999 becomes
// XR_UNKNOWN_FAILURE_-1000999.
template <typename Enum>
void WriteName(const char* name, Enum value, char* buffer, size_t size, const char* unknownPrefix) {
    if (name != nullptr)
        std::snprintf(buffer, size, "%s", name);
    else
        std::snprintf(buffer, size, "%s%d", unknownPrefix, static_cast<int>(value));
}

// The reflection header's list macro expands to one case per XrResult it knows. Any other value
// gives nullptr, which makes WriteName use its fallback.
const char* ResultName(XrResult value) {
    switch (value) {
#define QARNIX_XR_RESULT_CASE(name, number) \
    case name: return #name;
        XR_LIST_ENUM_XrResult(QARNIX_XR_RESULT_CASE)
#undef QARNIX_XR_RESULT_CASE
    default: return nullptr;
    }
}

// The same expansion over XrStructureType; values the header does not list give nullptr.
const char* StructureName(XrStructureType value) {
    switch (value) {
#define QARNIX_XR_STRUCT_CASE(name, number) \
    case name: return #name;
        XR_LIST_ENUM_XrStructureType(QARNIX_XR_STRUCT_CASE)
#undef QARNIX_XR_STRUCT_CASE
    default: return nullptr;
    }
}

// The search is bounded by the array size, so a fixed-size name lacking a terminator is never read
// past its end.
bool TerminatedWithin(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// Returns the first failure in a fixed order: struct and flags, name termination, empty name, API
// version, then extensions. Enabled extension names are collected into a set, so duplicates
// collapse into one entry.
XrResult ValidateCreateInfo(const XrInstanceCreateInfo* info, std::set<std::string>* extensions) {
    if (info == nullptr || info->type != XR_TYPE_INSTANCE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    if (info->createFlags != 0) return XR_ERROR_VALIDATION_FAILURE;
    const XrApplicationInfo& app = info->applicationInfo;
    if (!TerminatedWithin(app.applicationName, sizeof app.applicationName) ||
        !TerminatedWithin(app.engineName, sizeof app.engineName))
        return XR_ERROR_NAME_INVALID;
    // Only the application name must be non-empty; the engine name may be empty.
    if (app.applicationName[0] == '\0') return XR_ERROR_NAME_INVALID;
    // The major version must match and the minor may not exceed the runtime's, while the patch is
    // ignored. Example: if kApiVersion were 1.0, apps asking 1.0.x pass, and 1.1.0 or 2.0.0 are
    // rejected.
    if (XR_VERSION_MAJOR(app.apiVersion) != XR_VERSION_MAJOR(kApiVersion) ||
        XR_VERSION_MINOR(app.apiVersion) > XR_VERSION_MINOR(kApiVersion))
        return XR_ERROR_API_VERSION_UNSUPPORTED;
    if (info->enabledExtensionCount > 0 && info->enabledExtensionNames == nullptr) return XR_ERROR_VALIDATION_FAILURE;
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
        const char* name = info->enabledExtensionNames[i];
        // The first name that is null or not offered stops validation. The set already filled is
        // discarded by the caller.
        if (name == nullptr || !IsOfferedExtension(name)) {
            LogXr(LogLevelError, "(xrCreateInstance) Extension \"%s\" is not offered.", name != nullptr ? name : "");
            return XR_ERROR_EXTENSION_NOT_PRESENT;
        }
        extensions->insert(name);
    }
    return XR_SUCCESS;
}

}  // namespace

XrResult XRAPI_CALL EnumerateApiLayerProperties(uint32_t capacity, uint32_t* count, XrApiLayerProperties* properties) {
    return Guarded("xrEnumerateApiLayerProperties", [&] {
        // A runtime has no API layers of its own; the loader lists the installed ones.
        return EnumerateInto(0, capacity, count, properties, [](uint32_t, XrApiLayerProperties*) { return XR_SUCCESS; });
    });
}

XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layerName, uint32_t capacity, uint32_t* count,
                                                         XrExtensionProperties* properties) {
    return Guarded("xrEnumerateInstanceExtensionProperties", [&]() -> XrResult {
        // Null and the empty string both mean the runtime itself. Any named layer is reported
        // absent.
        if (layerName != nullptr && layerName[0] != '\0') return XR_ERROR_API_LAYER_NOT_PRESENT;
        const uint32_t n = static_cast<uint32_t>(std::size(kExtensions));
        // The extension name is truncated to fit the fixed field.
        return EnumerateInto(n, capacity, count, properties, [](uint32_t i, XrExtensionProperties* out) {
            if (out->type != XR_TYPE_EXTENSION_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
            std::snprintf(out->extensionName, sizeof out->extensionName, "%s", kExtensions[i].name);
            out->extensionVersion = kExtensions[i].version;
            return XR_SUCCESS;
        });
    });
}

// The create info is validated before the single-instance check, so bad input reports its own
// error even while an instance exists. The handle is made from the pointer held in the one
// CurrentInstance slot, which owns the Instance.
XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* instance) {
    return Guarded("xrCreateInstance", [&]() -> XrResult {
        if (instance == nullptr) return XR_ERROR_VALIDATION_FAILURE;
        std::set<std::string> extensions;
        const XrResult valid = ValidateCreateInfo(info, &extensions);
        if (XR_FAILED(valid)) return valid;
        if (CurrentInstance() != nullptr) {
            LogXr(LogLevelError, "(xrCreateInstance) Only one instance at a time.");
            return XR_ERROR_LIMIT_REACHED;
        }
        CurrentInstance() = std::make_unique<Instance>(info->applicationInfo.applicationName, std::move(extensions));
        *instance = ToHandle<XrInstance>(CurrentInstance().get());
        // Trace settings are reloaded for each new instance.
        RuntimeTrace::Get().Reload();
        TraceCreated(HandleKind::Instance);
        LogXr(LogLevelInfo, "Instance created for \"%s\".", info->applicationInfo.applicationName);
        return XR_SUCCESS;
    });
}

// Resetting the slot destroys the Instance along with the session it adopted. The headset is then
// disconnected.
XrResult XRAPI_CALL DestroyInstance(XrInstance handle) {
    return Guarded("xrDestroyInstance", [&]() -> XrResult {
        if (FindInstance(handle) == nullptr) return XR_ERROR_HANDLE_INVALID;
        CurrentInstance().reset();
        Headset::Get().Disconnect();
        TraceDestroyed(HandleKind::Instance);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL GetInstanceProperties(XrInstance handle, XrInstanceProperties* properties) {
    return Guarded("xrGetInstanceProperties", [&]() -> XrResult {
        if (FindInstance(handle) == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (properties == nullptr || properties->type != XR_TYPE_INSTANCE_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
        properties->runtimeVersion = kRuntimeVersion;
        std::snprintf(properties->runtimeName, sizeof properties->runtimeName, "%s", kRuntimeName);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL PollEvent(XrInstance handle, XrEventDataBuffer* event) {
    return Guarded("xrPollEvent", [&]() -> XrResult {
        Instance* instance = FindInstance(handle);
        if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (event == nullptr || event->type != XR_TYPE_EVENT_DATA_BUFFER) return XR_ERROR_VALIDATION_FAILURE;
        // Whatever result the event queue's Pop gives is returned unchanged.
        return instance->Events().Pop(event);
    });
}

XrResult XRAPI_CALL ResultToString(XrInstance handle, XrResult value, char buffer[XR_MAX_RESULT_STRING_SIZE]) {
    return Guarded("xrResultToString", [&]() -> XrResult {
        if (FindInstance(handle) == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (buffer == nullptr) return XR_ERROR_VALIDATION_FAILURE;
        // The fallback prefix depends on the sign of the value, as XR_SUCCEEDED tests it.
        WriteName(ResultName(value), value, buffer, XR_MAX_RESULT_STRING_SIZE,
                  XR_SUCCEEDED(value) ? "XR_UNKNOWN_SUCCESS_" : "XR_UNKNOWN_FAILURE_");
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL StructureTypeToString(XrInstance handle, XrStructureType value,
                                          char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
    return Guarded("xrStructureTypeToString", [&]() -> XrResult {
        if (FindInstance(handle) == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (buffer == nullptr) return XR_ERROR_VALIDATION_FAILURE;
        WriteName(StructureName(value), value, buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_UNKNOWN_STRUCTURE_TYPE_");
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL StringToPath(XrInstance handle, const char* pathString, XrPath* path) {
    return Guarded("xrStringToPath", [&]() -> XrResult {
        Instance* instance = FindInstance(handle);
        if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (pathString == nullptr || path == nullptr) return XR_ERROR_VALIDATION_FAILURE;
        // Intern returns XR_NULL_PATH for text it rejects, and that becomes the format error.
        const XrPath id = instance->Paths().Intern(pathString);
        if (id == XR_NULL_PATH) return XR_ERROR_PATH_FORMAT_INVALID;
        *path = id;
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL PathToString(XrInstance handle, XrPath path, uint32_t capacity, uint32_t* count, char* buffer) {
    return Guarded("xrPathToString", [&]() -> XrResult {
        Instance* instance = FindInstance(handle);
        if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
        // A path id the instance does not know gives XR_ERROR_PATH_INVALID before the buffer is
        // looked at.
        const std::string* text = instance->Paths().Find(path);
        if (text == nullptr) return XR_ERROR_PATH_INVALID;
        return EnumerateString(text->c_str(), capacity, count, buffer);
    });
}

}  // namespace qarnix::openxr
