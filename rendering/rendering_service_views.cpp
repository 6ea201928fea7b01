// The per-view queries of the rendering service: area meshes, sizes, matrices, bounds, specs.
#include "rendering/rendering_service.h"

#include "rendering/distortion_mesh.h"
#include "rendering/rendering_error.h"
#include "rendering/rendering_guard.h"
#include "rendering/vr_rendering_compositor.h"
#include "core/log.h"

namespace qarnix {

// The count is two eyes times the projection planes per eye, so 2 planes per eye gives views 0 to
// 3; it is 0 when the render parameters cannot be read, which makes every view invalid.
uint32_t VRRenderingImpl2::ViewCount() const {
    RenderParameters parameters{};
    return ReadRenderParameters(&parameters) ? 2 * parameters.projectionPlanesPerEye : 0;
}

// Logs kMsgBadView for any out-of-range view, so callers only return their own error code.
bool VRRenderingImpl2::ValidView(uint32_t view) const {
    if (view < ViewCount()) return true;
    SdkLog(kRenderingCategory, LogLevel_Error, "%s", kMsgBadView);
    return false;
}

// Fills geometry from Geometry() and logs the same bad-view text when that fails.
bool VRRenderingImpl2::ValidGeometry(uint32_t view, ViewGeometry* geometry) const {
    if (Geometry(view, geometry)) return true;
    SdkLog(kRenderingCategory, LogLevel_Error, "%s", kMsgBadView);
    return false;
}

uint32_t VRRenderingImpl2::GetVisibleAreaMesh(uint32_t view, AreaMesh* mesh) {
    return Guarded(kRenderingCategory, "GetVisibleAreaMesh", [&]() -> uint32_t {
        if (!ValidView(view)) return VRRenderingError_InvalidParameter;
        // With no distortion mesh loaded, a valid view still succeeds and yields an empty
        // AreaMesh; a null mesh pointer only validates the view.
        if (mesh != nullptr) *mesh = mesh_ != nullptr ? mesh_->VisibleAreaMesh(view).View() : AreaMesh{};
        return VRRenderingError_None;
    }, uint32_t(VRRenderingError_InvalidParameter));
}

uint32_t VRRenderingImpl2::GetHiddenAreaMesh(uint32_t view, AreaMesh* mesh) {
    return Guarded(kRenderingCategory, "GetHiddenAreaMesh", [&]() -> uint32_t {
        if (!ValidView(view)) return VRRenderingError_InvalidParameter;
        if (mesh != nullptr) *mesh = mesh_ != nullptr ? mesh_->HiddenAreaMesh(view).View() : AreaMesh{};
        return VRRenderingError_None;
    }, uint32_t(VRRenderingError_InvalidParameter));
}

// On failure both outputs get the 0xFFFFFFFF sentinel; null outputs are skipped, so a caller may
// ask for one dimension only.
void VRRenderingImpl2::GetRecommendedRenderTargetSize(uint32_t view, uint32_t* width, uint32_t* height) {
    Guarded(kRenderingCategory, "GetRecommendedRenderTargetSize", [&] {
        uint32_t w = 0xFFFFFFFFu, h = 0xFFFFFFFFu;
        if (!RecommendedSize(view, &w, &h)) {
            // Reset both, as RecommendedSize may have written one of them before failing.
            w = h = 0xFFFFFFFFu;
            SdkLog(kRenderingCategory, LogLevel_Error, "%s", kMsgRendererNotInitialized);
        }
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
        return 0;
    });
}

// An invalid view yields the zero matrix.
Matrix44 VRRenderingImpl2::GetProjectionMatrix(uint32_t view, float nearZ, float farZ, uint32_t convention) {
    return Guarded(kRenderingCategory, "GetProjectionMatrix", [&] {
        ViewGeometry geometry;
        if (!ValidGeometry(view, &geometry)) return ZeroMatrix();
        Matrix44 m{};
        // ProjectionMatrix writes m even for an unknown convention, so that matrix is returned
        // after the log line.
        if (!ProjectionMatrix(geometry, nearZ, farZ, convention, &m))
            SdkLog(kRenderingCategory, LogLevel_Error, "%s", kMsgUnknownConvention);
        return m;
    }, ZeroMatrix());
}

// Bounds are the recommended size in pixels, with the top-left corner at 0; when the size is
// unknown, right and bottom become float(0xFFFFFFFF), which rounds to 4294967296.
void VRRenderingImpl2::GetViewBounds(uint32_t view, float* left, float* right, float* top, float* bottom) {
    uint32_t width = 0, height = 0;
    GetRecommendedRenderTargetSize(view, &width, &height);
    if (left != nullptr) *left = 0.0f;
    if (right != nullptr) *right = float(width);
    if (top != nullptr) *top = 0.0f;
    if (bottom != nullptr) *bottom = float(height);
}

Matrix44 VRRenderingImpl2::GetEyeToHeadTransform(uint32_t view) {
    return Guarded(kRenderingCategory, "GetEyeToHeadTransform", [&] {
        ViewGeometry geometry;
        if (!ValidGeometry(view, &geometry)) return ZeroMatrix();
        float neck[3];
        // The neck offset is copied under its mutex before use.
        NeckModel(neck);
        // While a screen capture is requested or running, the translation is zeroed and only the
        // view's yaw rotation remains.
        return EyeToHeadTransform(geometry, neck, capture_.InProgress());
    }, ZeroMatrix());
}

Matrix44 VRRenderingImpl2::GetHeadToEyeTransform(uint32_t view) {
    return Guarded(kRenderingCategory, "GetHeadToEyeTransform", [&] {
        ViewGeometry geometry;
        if (!ValidGeometry(view, &geometry)) return ZeroMatrix();
        float neck[3];
        NeckModel(neck);
        // The exact inverse of GetEyeToHeadTransform for the same view, neck model and capture
        // state.
        return InverseRigidTransform(EyeToHeadTransform(geometry, neck, capture_.InProgress()));
    }, ZeroMatrix());
}

uint32_t VRRenderingImpl2::GetDisplaySpecs(DisplaySpecs* specs) {
    // Specs come from the HMD model table, looked up by hmdSpec_; when no model matches, this is
    // reported only at info level.
    const HmdModel* model = FindHmdModel(hmdSpec_);
    if (model == nullptr) {
        SdkLog(kRenderingCategory, LogLevel_Info, "%s", kMsgNoSpecs);
        return VRRenderingError_NotInitialized;
    }
    if (specs != nullptr) *specs = model->display;
    return VRRenderingError_None;
}

uint32_t VRRenderingImpl2::GetRenderParameters(RenderParameters* parameters) {
    // Read into a local so the caller's struct is untouched on failure; a null parameters pointer
    // only checks availability.
    RenderParameters current{};
    if (!ReadRenderParameters(&current)) {
        SdkLog(kRenderingCategory, LogLevel_Info, "%s", kMsgNoCompositor);
        return VRRenderingError_NotInitialized;
    }
    if (parameters != nullptr) *parameters = current;
    return VRRenderingError_None;
}

void VRRenderingImpl2::SetNeckModel(float x, float y, float z) {
    {
        std::lock_guard lock(neckMutex_);
        neckModel_[0] = x;
        neckModel_[1] = y;
        neckModel_[2] = z;
    }
    SdkLog(kRenderingCategory, LogLevel_Info, kMsgNeckModel, double(x), double(y), double(z));
}

void VRRenderingImpl2::NeckModel(float out[3]) const {
    // The same mutex as SetNeckModel, so the three components always come from one call.
    std::lock_guard lock(neckMutex_);
    for (int i = 0; i < 3; ++i) out[i] = neckModel_[i];
}

}  // namespace qarnix
