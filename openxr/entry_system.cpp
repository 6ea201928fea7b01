// System-level entry points: the one head-mounted system, its properties, its view
// configuration and blend mode, the OpenGL requirements and time conversion.
#include <cstdio>
#include <vector>

#include "openxr/entry_guard.h"
#include "openxr/entry_points.h"
#include "openxr/extensions.h"
#include "openxr/headset.h"
#include "openxr/runtime_state.h"
#include "openxr/two_call.h"
#include "openxr/xr_limits.h"
#include "openxr/xr_time.h"

namespace qarnix::openxr {

namespace {

// The instance and system of a system-level call; the result says what was wrong.
XrResult FindSystem(XrInstance handle, XrSystemId systemId, Instance** instance) {
    *instance = FindInstance(handle);
    // *instance is written even when it is null, so callers read it only after a successful
    // result.
    if (*instance == nullptr) return XR_ERROR_HANDLE_INVALID;
    // Three cases give SYSTEM_INVALID. The id is not this one, the instance has not obtained the
    // system through GetSystem, or the headset is no longer connected.
    if (systemId != kHmdSystemId || (*instance)->System() != kHmdSystemId || !Headset::Get().Connected())
        return XR_ERROR_SYSTEM_INVALID;
    return XR_SUCCESS;
}

bool IsKnownFormFactor(XrFormFactor f) {
    // Handheld is recognised only so that it yields FORM_FACTOR_UNSUPPORTED instead of a
    // validation failure.
    return f == XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY || f == XR_FORM_FACTOR_HANDHELD_DISPLAY;
}

bool IsKnownViewConfiguration(XrViewConfigurationType t) {
    return t == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO || t == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO ||
           t == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_QUAD_VARJO ||
           t == XR_VIEW_CONFIGURATION_TYPE_SECONDARY_MONO_FIRST_PERSON_OBSERVER_MSFT;
}

XrResult CheckViewConfiguration(XrViewConfigurationType t) {
    // Only stereo is supported. PRIMARY_MONO returns VIEW_CONFIGURATION_TYPE_UNSUPPORTED, while a
    // value outside the four known types returns VALIDATION_FAILURE.
    if (t == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_SUCCESS;
    return IsKnownViewConfiguration(t) ? XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED : XR_ERROR_VALIDATION_FAILURE;
}

}  // namespace

XrResult XRAPI_CALL GetSystem(XrInstance handle, const XrSystemGetInfo* info, XrSystemId* systemId) {
    return Guarded("xrGetSystem", [&]() -> XrResult {
        Instance* instance = FindInstance(handle);
        if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || systemId == nullptr || info->type != XR_TYPE_SYSTEM_GET_INFO)
            return XR_ERROR_VALIDATION_FAILURE;
        if (!IsKnownFormFactor(info->formFactor)) return XR_ERROR_VALIDATION_FAILURE;
        if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
        // Connect runs on every GetSystem call. A failure is returned unchanged, and then no
        // system is recorded on the instance.
        const XrResult connected = Headset::Get().Connect();
        if (XR_FAILED(connected)) return connected;
        // Recording the system on the instance is what lets FindSystem accept later calls that use
        // this id.
        instance->SetSystem(kHmdSystemId);
        *systemId = kHmdSystemId;
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL GetSystemProperties(XrInstance handle, XrSystemId systemId, XrSystemProperties* properties) {
    return Guarded("xrGetSystemProperties", [&]() -> XrResult {
        Instance* instance;
        const XrResult found = FindSystem(handle, systemId, &instance);
        if (XR_FAILED(found)) return found;
        if (properties == nullptr || properties->type != XR_TYPE_SYSTEM_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
        const Headset& headset = Headset::Get();
        properties->systemId = kHmdSystemId;
        properties->vendorId = kVendorId;
        // snprintf cuts the combined name to fit systemName and ends it with a NUL, so a long
        // headset name is truncated rather than overflowing.
        std::snprintf(properties->systemName, sizeof properties->systemName, "%s %s", kRuntimeName,
                      headset.Name().c_str());
        properties->graphicsProperties.maxSwapchainImageWidth = kMaxSwapchainSize;
        properties->graphicsProperties.maxSwapchainImageHeight = kMaxSwapchainSize;
        properties->graphicsProperties.maxLayerCount = kMaxLayerCount;
        properties->trackingProperties.orientationTracking = XR_TRUE;
        // Orientation is always reported as tracked; position follows the headset.
        properties->trackingProperties.positionTracking = headset.PositionTracked() ? XR_TRUE : XR_FALSE;
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL EnumerateEnvironmentBlendModes(XrInstance handle, XrSystemId systemId,
                                                   XrViewConfigurationType type, uint32_t capacity, uint32_t* count,
                                                   XrEnvironmentBlendMode* modes) {
    return Guarded("xrEnumerateEnvironmentBlendModes", [&]() -> XrResult {
        Instance* instance;
        const XrResult found = FindSystem(handle, systemId, &instance);
        if (XR_FAILED(found)) return found;
        const XrResult configuration = CheckViewConfiguration(type);
        if (XR_FAILED(configuration)) return configuration;
        // The blend mode list does not vary with the configuration. The configuration is still
        // checked so that a bad type is reported.
        return EnumerateValues(std::vector<XrEnvironmentBlendMode>{XR_ENVIRONMENT_BLEND_MODE_OPAQUE}, capacity, count,
                               modes);
    });
}

XrResult XRAPI_CALL EnumerateViewConfigurations(XrInstance handle, XrSystemId systemId, uint32_t capacity,
                                                uint32_t* count, XrViewConfigurationType* types) {
    return Guarded("xrEnumerateViewConfigurations", [&]() -> XrResult {
        Instance* instance;
        const XrResult found = FindSystem(handle, systemId, &instance);
        if (XR_FAILED(found)) return found;
        // This call takes no configuration argument, so once the system is found it lists stereo
        // alone.
        return EnumerateValues(std::vector<XrViewConfigurationType>{XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO},
                               capacity, count, types);
    });
}

XrResult XRAPI_CALL GetViewConfigurationProperties(XrInstance handle, XrSystemId systemId,
                                                   XrViewConfigurationType type,
                                                   XrViewConfigurationProperties* properties) {
    return Guarded("xrGetViewConfigurationProperties", [&]() -> XrResult {
        Instance* instance;
        const XrResult found = FindSystem(handle, systemId, &instance);
        if (XR_FAILED(found)) return found;
        const XrResult configuration = CheckViewConfiguration(type);
        if (XR_FAILED(configuration)) return configuration;
        if (properties == nullptr || properties->type != XR_TYPE_VIEW_CONFIGURATION_PROPERTIES)
            return XR_ERROR_VALIDATION_FAILURE;
        // After CheckViewConfiguration this is always PRIMARY_STEREO.
        properties->viewConfigurationType = type;
        properties->fovMutable = XR_FALSE;  // the compositor's planes have fixed fields of view
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance handle, XrSystemId systemId,
                                                    XrViewConfigurationType type, uint32_t capacity, uint32_t* count,
                                                    XrViewConfigurationView* views) {
    return Guarded("xrEnumerateViewConfigurationViews", [&]() -> XrResult {
        Instance* instance;
        const XrResult found = FindSystem(handle, systemId, &instance);
        if (XR_FAILED(found)) return found;
        const XrResult configuration = CheckViewConfiguration(type);
        if (XR_FAILED(configuration)) return configuration;
        const auto& geometry = Headset::Get().Views();
        // kStereoViews elements are reported. Element i takes headset view i's recommended size,
        // and its maximum is the swapchain limit.
        return EnumerateInto(kStereoViews, capacity, count, views, [&](uint32_t i, XrViewConfigurationView* out) {
            if (out->type != XR_TYPE_VIEW_CONFIGURATION_VIEW) return XR_ERROR_VALIDATION_FAILURE;
            out->recommendedImageRectWidth = geometry[i].width;
            out->recommendedImageRectHeight = geometry[i].height;
            out->maxImageRectWidth = kMaxSwapchainSize;
            out->maxImageRectHeight = kMaxSwapchainSize;
            // Images are copied texel by texel: single-sampled only.
            out->recommendedSwapchainSampleCount = 1;
            out->maxSwapchainSampleCount = 1;
            return XR_SUCCESS;
        });
    });
}

XrResult XRAPI_CALL GetOpenGLGraphicsRequirementsKHR(XrInstance handle, XrSystemId systemId,
                                                     XrGraphicsRequirementsOpenGLKHR* requirements) {
    return Guarded("xrGetOpenGLGraphicsRequirementsKHR", [&]() -> XrResult {
        Instance* instance;
        const XrResult found = FindSystem(handle, systemId, &instance);
        if (XR_FAILED(found)) return found;
        if (requirements == nullptr || requirements->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR)
            return XR_ERROR_VALIDATION_FAILURE;
        requirements->minApiVersionSupported = kMinOpenGlVersion;
        requirements->maxApiVersionSupported = kMaxOpenGlVersion;
        // This records on the instance that the OpenGL requirements were read.
        instance->SetGraphicsRequirementsQueried();
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL ConvertTimespecTimeToTimeKHR(XrInstance handle, const struct timespec* timespecTime, XrTime* time) {
    return Guarded("xrConvertTimespecTimeToTimeKHR", [&]() -> XrResult {
        if (FindInstance(handle) == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (timespecTime == nullptr || time == nullptr) return XR_ERROR_VALIDATION_FAILURE;
        *time = TimeFromTimespec(*timespecTime);
        return *time > 0 ? XR_SUCCESS : XR_ERROR_TIME_INVALID;
    });
}

XrResult XRAPI_CALL ConvertTimeToTimespecTimeKHR(XrInstance handle, XrTime time, struct timespec* timespecTime) {
    return Guarded("xrConvertTimeToTimespecTimeKHR", [&]() -> XrResult {
        if (FindInstance(handle) == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (timespecTime == nullptr) return XR_ERROR_VALIDATION_FAILURE;
        // Non-positive times are rejected before the output is touched.
        if (time <= 0) return XR_ERROR_TIME_INVALID;
        *timespecTime = TimespecFromTime(time);
        return XR_SUCCESS;
    });
}

}  // namespace qarnix::openxr
