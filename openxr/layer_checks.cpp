// Layer checks: handles, sub-image rectangles, poses, sizes and flags.
#include "openxr/layer_checks.h"

#include <cmath>

#include "openxr/handles.h"
#include "openxr/headset.h"
#include "openxr/space.h"
#include "openxr/swapchain.h"
#include "openxr/xr_limits.h"

namespace qarnix::openxr {

namespace {

// Any layer flag outside these three makes the layer fail validation.
constexpr XrCompositionLayerFlags kKnownLayerFlags = XR_COMPOSITION_LAYER_CORRECT_CHROMATIC_ABERRATION_BIT |
                                                     XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT |
                                                     XR_COMPOSITION_LAYER_UNPREMULTIPLIED_ALPHA_BIT;

// Unit length within OpenXR's 1 %; false for NaN too.
bool IsUnit(const XrQuaternionf& q) {
    // The squared length is tested: (0, 0, 0, 1) gives 1 and passes, while (0, 0, 0, 0.99) gives
    // 0.9801 and fails. NaN fails both comparisons.
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return n > 0.99f && n < 1.01f;
}

bool IsValidPose(const XrPosef& pose) {
    // isfinite refuses both infinities and NaN in the position.
    return IsUnit(pose.orientation) && std::isfinite(pose.position.x) && std::isfinite(pose.position.y) &&
           std::isfinite(pose.position.z);
}

XrResult CheckSubImage(const XrSwapchainSubImage& sub) {
    const Swapchain* swapchain = FindAs<Swapchain>(sub.swapchain);
    // A handle that FindAs cannot resolve to a Swapchain is an invalid handle, not an invalid
    // layer.
    if (swapchain == nullptr) return XR_ERROR_HANDLE_INVALID;
    if (swapchain->LastReleased() == 0) return XR_ERROR_LAYER_INVALID;
    if (sub.imageArrayIndex >= swapchain->Info().arraySize) return XR_ERROR_VALIDATION_FAILURE;
    const XrRect2Di& r = sub.imageRect;
    // The sums are widened to 64 bits so a large offset plus extent cannot wrap. In a swapchain
    // 2000 wide, offset 1000 with extent 1000 reaches exactly 2000 and passes; extent 1001 reaches
    // 2001 and fails.
    if (r.offset.x < 0 || r.offset.y < 0 || r.extent.width <= 0 || r.extent.height <= 0 ||
        uint64_t(r.offset.x) + uint64_t(r.extent.width) > swapchain->Info().width ||
        uint64_t(r.offset.y) + uint64_t(r.extent.height) > swapchain->Info().height)
        return XR_ERROR_SWAPCHAIN_RECT_INVALID;
    return XR_SUCCESS;
}

XrResult CheckProjectionLayer(const XrCompositionLayerProjection& layer) {
    if ((layer.layerFlags & ~kKnownLayerFlags) != 0) return XR_ERROR_VALIDATION_FAILURE;
    if (FindAs<Space>(layer.space) == nullptr) return XR_ERROR_HANDLE_INVALID;
    // Exactly two views are required, each checked in turn; the first failure is returned.
    if (layer.viewCount != kStereoViews || layer.views == nullptr) return XR_ERROR_VALIDATION_FAILURE;
    for (uint32_t v = 0; v < layer.viewCount; ++v) {
        const XrCompositionLayerProjectionView& view = layer.views[v];
        if (view.type != XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW) return XR_ERROR_VALIDATION_FAILURE;
        // Projection views have only their orientation checked, whereas quads check their position
        // too.
        if (!IsUnit(view.pose.orientation)) return XR_ERROR_POSE_INVALID;
        const XrResult sub = CheckSubImage(view.subImage);
        if (XR_FAILED(sub)) return sub;
    }
    return XR_SUCCESS;
}

XrResult CheckQuadLayer(const XrCompositionLayerQuad& layer) {
    if ((layer.layerFlags & ~kKnownLayerFlags) != 0) return XR_ERROR_VALIDATION_FAILURE;
    if (FindAs<Space>(layer.space) == nullptr) return XR_ERROR_HANDLE_INVALID;
    // Only the three defined eye visibilities pass.
    if (layer.eyeVisibility != XR_EYE_VISIBILITY_BOTH && layer.eyeVisibility != XR_EYE_VISIBILITY_LEFT &&
        layer.eyeVisibility != XR_EYE_VISIBILITY_RIGHT)
        return XR_ERROR_VALIDATION_FAILURE;
    if (!IsValidPose(layer.pose)) return XR_ERROR_POSE_INVALID;
    // A quad has an area: no size, a negative one or one that is not a number is refused.
    if (!(layer.size.width > 0.0f) || !(layer.size.height > 0.0f) || !std::isfinite(layer.size.width) ||
        !std::isfinite(layer.size.height))
        return XR_ERROR_VALIDATION_FAILURE;
    return CheckSubImage(layer.subImage);
}

}  // namespace

XrResult CheckLayers(const XrFrameEndInfo& info, FrameLayers* layers) {
    *layers = FrameLayers{};
    // The count limit is checked before any layer is read.
    if (info.layerCount > kMaxLayerCount) return XR_ERROR_LAYER_LIMIT_EXCEEDED;
    // A null array matters only when layers are claimed.
    if (info.layerCount > 0 && info.layers == nullptr) return XR_ERROR_VALIDATION_FAILURE;
    for (uint32_t i = 0; i < info.layerCount; ++i) {
        const XrCompositionLayerBaseHeader* layer = info.layers[i];
        if (layer == nullptr) return XR_ERROR_LAYER_INVALID;
        // This default remains the result for any layer type other than projection or quad.
        XrResult valid = XR_ERROR_LAYER_INVALID;
        if (layer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION) {
            const auto* projection = reinterpret_cast<const XrCompositionLayerProjection*>(layer);
            valid = CheckProjectionLayer(*projection);
            // Only the first valid projection layer is kept; later ones are still checked.
            if (XR_SUCCEEDED(valid) && layers->projection == nullptr) layers->projection = projection;
        } else if (layer->type == XR_TYPE_COMPOSITION_LAYER_QUAD) {
            const auto* quad = reinterpret_cast<const XrCompositionLayerQuad*>(layer);
            valid = CheckQuadLayer(*quad);
            // Quads are kept in the application's order.
            if (XR_SUCCEEDED(valid)) layers->quads.push_back(quad);
        }
        if (XR_FAILED(valid)) {
            *layers = FrameLayers{};
            return valid;
        }
    }
    return XR_SUCCESS;
}

}  // namespace qarnix::openxr
