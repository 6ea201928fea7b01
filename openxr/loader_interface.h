// The loader-runtime negotiation structures. The distribution's OpenXR headers do not ship
// them; they are declared here from the published loader documentation.
#pragma once
#include <cstddef>
#include <cstdint>

#include <openxr/openxr.h>

extern "C" {

// These are the tags the loader writes into structType; negotiation accepts only LOADER_INFO and
// RUNTIME_REQUEST. The MAX_ENUM member keeps the enum 32 bits wide.
enum XrLoaderInterfaceStructs {
    XR_LOADER_INTERFACE_STRUCT_UNINTIALIZED = 0,
    XR_LOADER_INTERFACE_STRUCT_LOADER_INFO = 1,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST = 2,
    XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST = 3,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_CREATE_INFO = 4,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_NEXT_INFO = 5,
    XR_LOADER_INTERFACE_STRUCTS_MAX_ENUM = 0x7FFFFFFF
};

// The interface version offered, which must lie within the loader's minimum and maximum.
#define XR_CURRENT_LOADER_RUNTIME_VERSION 1
// These are the exact structVersion values the negotiation checks demand of each structure.
#define XR_LOADER_INFO_STRUCT_VERSION 1
#define XR_RUNTIME_INFO_STRUCT_VERSION 1

// The loader fills this in. Its structSize must equal this declaration's size, so the layout must
// match the loader's.
struct XrNegotiateLoaderInfo {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t minInterfaceVersion;
    uint32_t maxInterfaceVersion;
    XrVersion minApiVersion;
    XrVersion maxApiVersion;
};

// The runtime's answer: its interface and API versions and the entry point for every other
// function.
struct XrNegotiateRuntimeRequest {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t runtimeInterfaceVersion;
    XrVersion runtimeApiVersion;
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

typedef XrResult(XRAPI_PTR* PFN_xrNegotiateLoaderRuntimeInterface)(const XrNegotiateLoaderInfo* loaderInfo,
                                                                    XrNegotiateRuntimeRequest* runtimeRequest);

}  // extern "C"
