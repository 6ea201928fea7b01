// xrNegotiateLoaderRuntimeInterface, the one symbol the runtime library exports: checks the
// loader's structures and agrees on interface version 1 and OpenXR 1.0.
#include "openxr/entry_points.h"
#include "openxr/loader_interface.h"
#include "openxr/xr_limits.h"
#include "openxr/xr_log.h"

namespace {

// All three header fields must match exactly, and a null pointer fails too.
bool LoaderInfoValid(const XrNegotiateLoaderInfo* info) {
    return info != nullptr && info->structType == XR_LOADER_INTERFACE_STRUCT_LOADER_INFO &&
           info->structVersion == XR_LOADER_INFO_STRUCT_VERSION && info->structSize == sizeof(XrNegotiateLoaderInfo);
}

// The same checks apply to the runtime's request structure, which is filled in only after
// negotiation succeeds.
bool RuntimeRequestValid(const XrNegotiateRuntimeRequest* request) {
    return request != nullptr && request->structType == XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST &&
           request->structVersion == XR_RUNTIME_INFO_STRUCT_VERSION &&
           request->structSize == sizeof(XrNegotiateRuntimeRequest);
}

// Major and minor of an API version; the patch does not take part in negotiation.
XrVersion MajorMinor(XrVersion v) { return XR_MAKE_VERSION(XR_VERSION_MAJOR(v), XR_VERSION_MINOR(v), 0); }

}  // namespace

// Default visibility keeps this symbol exported even when the library hides other symbols by
// default.
extern "C" __attribute__((visibility("default"))) XrResult XRAPI_CALL
xrNegotiateLoaderRuntimeInterface(const XrNegotiateLoaderInfo* loaderInfo, XrNegotiateRuntimeRequest* runtimeRequest) {
    using namespace qarnix::openxr;
    // A malformed structure ends negotiation before runtimeRequest is written.
    if (!LoaderInfoValid(loaderInfo) || !RuntimeRequestValid(runtimeRequest)) return XR_ERROR_INITIALIZATION_FAILED;
    const uint32_t interfaceVersion = XR_CURRENT_LOADER_RUNTIME_VERSION;
    // Patch levels are dropped on both sides, so a loader whose API range differs from the
    // runtime's version only in patch still agrees. The interface version must also fall within
    // the loader's range.
    if (interfaceVersion < loaderInfo->minInterfaceVersion || interfaceVersion > loaderInfo->maxInterfaceVersion ||
        MajorMinor(kApiVersion) < MajorMinor(loaderInfo->minApiVersion) ||
        MajorMinor(kApiVersion) > MajorMinor(loaderInfo->maxApiVersion)) {
        LogXr(LogLevelError, "The OpenXR loader asks for interface or API versions this runtime does not offer.");
        return XR_ERROR_INITIALIZATION_FAILED;
    }
    runtimeRequest->runtimeInterfaceVersion = interfaceVersion;
    runtimeRequest->runtimeApiVersion = kApiVersion;
    // The loader resolves every other function through this pointer.
    runtimeRequest->getInstanceProcAddr = &GetInstanceProcAddr;
    return XR_SUCCESS;
}
