// Swapchain entry points: formats, creation in the application's context, images, and the
// acquire, wait, release cycle.
#include <algorithm>
#include <vector>

#include "openxr/entry_guard.h"
#include "openxr/entry_points.h"
#include "openxr/graphics_binding.h"
#include "openxr/session.h"
#include "openxr/swapchain.h"
#include "openxr/two_call.h"
#include "openxr/xr_limits.h"

namespace qarnix::openxr {

namespace {

// These are the usage bits a swapchain may request. Depth-stencil is absent here and is refused
// separately as unsupported.
constexpr XrSwapchainUsageFlags kOfferedUsage =
    XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_SRC_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT |
    XR_SWAPCHAIN_USAGE_SAMPLED_BIT | XR_SWAPCHAIN_USAGE_MUTABLE_FORMAT_BIT | XR_SWAPCHAIN_USAGE_UNORDERED_ACCESS_BIT;
// These are the create flags this code recognises. Any other bit fails validation before any
// feature check.
constexpr XrSwapchainCreateFlags kKnownCreateFlags =
    XR_SWAPCHAIN_CREATE_PROTECTED_CONTENT_BIT | XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT;

// The checks run in a fixed order: unknown bits fail validation before any feature question is
// asked. For example, COLOR_ATTACHMENT plus DEPTH_STENCIL_ATTACHMENT is answered
// FEATURE_UNSUPPORTED, while an undefined usage bit is VALIDATION_FAILURE.
XrResult CheckCreateInfo(const XrSwapchainCreateInfo& info) {
    if ((info.createFlags & ~kKnownCreateFlags) != 0) return XR_ERROR_VALIDATION_FAILURE;
    // Protected content is a recognised flag but is not provided. Static images pass.
    if (info.createFlags & XR_SWAPCHAIN_CREATE_PROTECTED_CONTENT_BIT) return XR_ERROR_FEATURE_UNSUPPORTED;
    if (info.usageFlags & XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) return XR_ERROR_FEATURE_UNSUPPORTED;
    // Depth-stencil is added back into the mask so that only bits outside both sets count as
    // invalid.
    if ((info.usageFlags & ~(kOfferedUsage | XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) != 0)
        return XR_ERROR_VALIDATION_FAILURE;
    if (!IsOfferedFormat(info.format)) return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
    // A zero size, or a size above kMaxSwapchainSize on either side, is rejected. This is the same
    // limit GetSystemProperties and EnumerateViewConfigurationViews report.
    if (info.width == 0 || info.height == 0 || info.width > kMaxSwapchainSize || info.height > kMaxSwapchainSize)
        return XR_ERROR_VALIDATION_FAILURE;
    // One single-sampled 2D layer: the compositor copies whole 2D textures.
    if (info.sampleCount != 1 || info.faceCount != 1 || info.arraySize != 1) return XR_ERROR_FEATURE_UNSUPPORTED;
    // Any mip count of one or more is accepted.
    if (info.mipCount == 0) return XR_ERROR_VALIDATION_FAILURE;
    return XR_SUCCESS;
}

}  // namespace

XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession handle, uint32_t capacity, uint32_t* count, int64_t* formats) {
    return Guarded("xrEnumerateSwapchainFormats", [&]() -> XrResult {
        if (FindAs<Session>(handle) == nullptr) return XR_ERROR_HANDLE_INVALID;
        // kSwapchainFormats is copied into a vector for the helper, so formats are reported in the
        // array's order.
        return EnumerateValues(std::vector<int64_t>(std::begin(kSwapchainFormats), std::end(kSwapchainFormats)),
                               capacity, count, formats);
    });
}

XrResult XRAPI_CALL CreateSwapchain(XrSession handle, const XrSwapchainCreateInfo* info, XrSwapchain* swapchain) {
    return Guarded("xrCreateSwapchain", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || swapchain == nullptr || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO)
            return XR_ERROR_VALIDATION_FAILURE;
        const XrResult valid = CheckCreateInfo(*info);
        if (XR_FAILED(valid)) return valid;
        // The images are made with GL calls in the application's context, so that context must be
        // current on the calling thread. This is checked only after the create info has passed.
        if (!IsContextCurrent(session->Binding())) {
            LogXr(LogLevelError, "(xrCreateSwapchain) The session's OpenGL context is not current on this thread.");
            return XR_ERROR_CALL_ORDER_INVALID;
        }
        auto created = std::make_unique<Swapchain>(*session, *info);
        // Images are made before the handle is written and before the session owns the swapchain.
        // On failure `created` frees the swapchain and the caller's output is left untouched.
        if (!created->CreateImages()) return XR_ERROR_RUNTIME_FAILURE;
        *swapchain = ToHandle<XrSwapchain>(created.get());
        // ToHandle ran before the move, but the pointer stays valid: only the unique_ptr moves,
        // not the Swapchain.
        session->Swapchains().push_back(std::move(created));
        TraceCreated(HandleKind::Swapchain);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL DestroySwapchain(XrSwapchain handle) {
    return Guarded("xrDestroySwapchain", [&]() -> XrResult {
        Swapchain* swapchain = FindAs<Swapchain>(handle);
        if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
        auto& swapchains = swapchain->Owner().Swapchains();
        // Owner() is read before the erase, because the erase destroys the swapchain it belongs
        // to.
        std::erase_if(swapchains, [swapchain](const std::unique_ptr<Swapchain>& s) { return s.get() == swapchain; });
        TraceDestroyed(HandleKind::Swapchain);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain handle, uint32_t capacity, uint32_t* count,
                                             XrSwapchainImageBaseHeader* images) {
    return Guarded("xrEnumerateSwapchainImages", [&]() -> XrResult {
        Swapchain* swapchain = FindAs<Swapchain>(handle);
        if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
        const auto& names = swapchain->Images();
        // Only OpenGL image structures are filled. The caller's array is read as
        // XrSwapchainImageOpenGLKHR, and each element's type is checked before its texture name is
        // stored.
        auto* out = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(images);
        return EnumerateInto(static_cast<uint32_t>(names.size()), capacity, count, out,
                             [&](uint32_t i, XrSwapchainImageOpenGLKHR* image) {
                                 if (image->type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR)
                                     return XR_ERROR_VALIDATION_FAILURE;
                                 image->image = names[i];
                                 return XR_SUCCESS;
                             });
    });
}

XrResult XRAPI_CALL AcquireSwapchainImage(XrSwapchain handle, const XrSwapchainImageAcquireInfo* info,
                                          uint32_t* index) {
    return Guarded("xrAcquireSwapchainImage", [&]() -> XrResult {
        Swapchain* swapchain = FindAs<Swapchain>(handle);
        if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
        // The acquire info is optional: null is accepted, but a non-null structure must carry the
        // right type.
        if (index == nullptr || (info != nullptr && info->type != XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO))
            return XR_ERROR_VALIDATION_FAILURE;
        return swapchain->Acquire(index);
    });
}

XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain handle, const XrSwapchainImageWaitInfo* info) {
    return Guarded("xrWaitSwapchainImage", [&]() -> XrResult {
        Swapchain* swapchain = FindAs<Swapchain>(handle);
        if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
        // Unlike acquire and release, wait requires its info structure.
        if (info == nullptr || info->type != XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO) return XR_ERROR_VALIDATION_FAILURE;
        return swapchain->Wait();
    });
}

XrResult XRAPI_CALL ReleaseSwapchainImage(XrSwapchain handle, const XrSwapchainImageReleaseInfo* info) {
    return Guarded("xrReleaseSwapchainImage", [&]() -> XrResult {
        Swapchain* swapchain = FindAs<Swapchain>(handle);
        if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
        // Release info is optional, the same as acquire info.
        if (info != nullptr && info->type != XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO) return XR_ERROR_VALIDATION_FAILURE;
        return swapchain->Release();
    });
}

}  // namespace qarnix::openxr
