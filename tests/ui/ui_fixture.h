// What the user interface tests share: one headless renderer for the program (llvmpipe is slow
// to set up), a tracking service stand-in with scripted poses and bounds, a rendering host with
// the views of a small headset, overlay targets to draw into, and the CPU reference of where a
// pixel's ray goes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "framework/renderer.h"
#include "math/mat4.h"
#include "math/quat.h"
#include "rendering/compositor/vr_overlay_layer.h"
#include "rendering/frame_record.h"
#include "rendering/view_matrices.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "ui/user_interface_impl.h"

namespace qarnix::test {

inline framework::Renderer& SharedRenderer() {
    static framework::Renderer* renderer = [] {
        auto made = framework::Renderer::Create();
        return made.release();
    }();
    return *renderer;
}

// Poses and bounds as the test sets them; everything else answers "not there".
class ScriptedTracking : public IVRTracking {
public:
    std::map<uint32_t, Pose> poses;
    std::vector<float> bounds;  // x/z pairs
    int poseQueries = 0;

    EVRTrackingError GetPose(uint32_t rigidId, Pose* pose, uint32_t, bool) override {
        ++poseQueries;
        auto found = poses.find(rigidId);
        if (found == poses.end()) return VRTrackingError_RigidBodyNotFound;
        *pose = found->second;
        return VRTrackingError_None;
    }
    EVRTrackingError GetBounds(float** points, uint32_t* count) override {
        *count = 0;
        if (bounds.size() < 8) return VRTrackingError_NoBounds;
        *points = new float[bounds.size()];
        std::copy(bounds.begin(), bounds.end(), *points);
        *count = uint32_t(bounds.size() / 2);
        return VRTrackingError_None;
    }
    EVRTrackingError AddTrackingSystem(ETrackingSystem, bool) override { return VRTrackingError_UnknownSystem; }
    EVRTrackingError RemoveTrackingSystem(ETrackingSystem) override { return VRTrackingError_SystemNotFound; }
    EVRTrackingError UpdateSystemSettings(ETrackingSystem) override { return VRTrackingError_SystemNotFound; }
    bool IsTrackingSystemConnected(ETrackingSystem) override { return false; }
    bool IsPoseValid(uint32_t rigidId) override { return poses.count(rigidId) != 0; }
    EVRTrackingError AddRigidBody(ETrackingFusion, const RigidBodyMarker*, uint32_t, uint32_t*) override {
        return VRTrackingError_AddRigidBodyFailed;
    }
    EVRTrackingError AddRigidBody(ETrackingSystem, const RigidBodyMarker*, uint32_t, uint32_t*) override {
        return VRTrackingError_AddRigidBodyFailed;
    }
    EVRTrackingError RemoveRigidBody(uint32_t) override { return VRTrackingError_RemoveRigidBodyFailed; }
    EVRTrackingError SetRigidSettings(uint32_t, const char*) override { return VRTrackingError_Settings; }
    void SetRigidBodyFilter(bool, const uint32_t*, uint32_t) override {}
    float GetAverageProcessingTime(ETrackingSystem) override { return 0.0f; }
    EVRTrackingError SetGroundTruth(uint32_t, const Pose*, bool) override { return VRTrackingError_RigidBodyNotFound; }
    EVRTrackingError ApplyRigidGroundTruth(uint32_t, Pose*) override { return VRTrackingError_RigidBodyNotFound; }
    EVRTrackingError SetHmdRigidId(uint32_t) override { return VRTrackingError_None; }
    EVRTrackingError GetHmdRigidId(uint32_t*) override { return VRTrackingError_RigidBodyNotFound; }
    EVRTrackingError GetHmdPose(Pose*, uint32_t, bool) override { return VRTrackingError_RigidBodyNotFound; }
    void RemoveAllTrackingSystems() override {}
    EVRTrackingError SetHmdTrackingState(bool) override { return VRTrackingError_None; }
    uint32_t GetPhaseSpaceCameraCount() override { return 0; }
    bool GetPhaseSpaceCameraPose(uint32_t, Pose*, bool*) override { return false; }
    void UpdateTrackingSystems() override {}
};

// Two views of a small headset: a 64 mm IPD, each eye's plane yawed outwards a little.
inline ViewGeometry TestView(uint32_t view, uint32_t width = 96, uint32_t height = 80) {
    ViewGeometry geometry;
    geometry.width = width;
    geometry.height = height;
    geometry.xOffsetMm = ViewEye(view) == 0 ? -32.0f : 32.0f;
    geometry.yaw = ViewEye(view) == 0 ? -0.08f : 0.08f;
    geometry.verticalFov = 1.4f;
    return geometry;
}

class TestHost : public UserInterfaceRenderingHost {
public:
    struct State {
        uint32_t initResult = 1;  // the rendering service calls us from its Init
        framework::Renderer* renderer = nullptr;  // null: SharedRenderer()
        VRRenderingCompositor* compositor = nullptr;
        uint32_t viewCount = 2;
        int viewQueries = 0;
    };
    explicit TestHost(State& state) : state_(state) {}
    uint32_t InitRendering() override { return state_.initResult; }
    framework::Renderer* Renderer() override { return state_.renderer ? state_.renderer : &SharedRenderer(); }
    VRRenderingCompositor* Compositor() override { return state_.compositor; }
    bool ViewMatrices(uint32_t view, float nearZ, float farZ, Matrix44* projection, Matrix44* headToEye) override {
        ++state_.viewQueries;
        if (view >= state_.viewCount) return false;
        ProjectionMatrix(TestView(view), nearZ, farZ, MatrixConvention_D3DLeftHanded, projection);
        const float neck[3] = {0.0f, 0.0f, 0.0f};
        *headToEye = InverseRigidTransform(EyeToHeadTransform(TestView(view), neck, false));
        return true;
    }

private:
    State& state_;
};

// A service on the test's host, settings and tracking.
struct ServiceRig {
    explicit ServiceRig(std::string sdk = QARNIX_SDK_DIR "/") : sdkDirectory(std::move(sdk)) {
        settings.LoadDefaults(kDefaultSettingsDocument);
        UserInterfaceEnvironment environment;
        environment.settings = &settings;
        environment.rendering = [this]() -> std::unique_ptr<UserInterfaceRenderingHost> {
            if (!renderingAvailable) return nullptr;
            return std::make_unique<TestHost>(host);
        };
        environment.tracking = [this](bool) { return &tracking; };
        environment.sdkDirectory = sdkDirectory;
        service = std::make_unique<VRUserInterfaceImpl>(std::move(environment));
    }
    std::string sdkDirectory;
    VRSettingsImpl settings;
    ScriptedTracking tracking;
    TestHost::State host;
    bool renderingAvailable = true;
    std::unique_ptr<VRUserInterfaceImpl> service;
};

// Overlay targets as the compositor makes them (render targets with depth), and the draw
// context it hands the layers.
class Targets {
public:
    explicit Targets(uint32_t views = 2) {
        framework::Renderer& renderer = SharedRenderer();
        std::lock_guard lock(renderer.Mutex());
        context.viewCount = views;
        for (uint32_t view = 0; view < views; ++view) {
            framework::TextureDesc desc;
            desc.width = TestView(view).width;
            desc.height = TestView(view).height;
            desc.renderTarget = true;
            desc.depth = true;
            context.targets[view] = renderer.CreateTexture(desc);
            context.widths[view] = desc.width;
            context.heights[view] = desc.height;
        }
        context.frame = &frame;
    }
    ~Targets() {
        for (uint32_t view = 0; view < context.viewCount; ++view) SharedRenderer().RemoveTexture(context.targets[view]);
    }
    // Clears and lets the layers draw, as the compositor's hand-off does.
    void Draw(const std::vector<VROverlayLayer*>& layers) {
        framework::Renderer& renderer = SharedRenderer();
        std::lock_guard lock(renderer.Mutex());
        const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t view = 0; view < context.viewCount; ++view)
            renderer.ClearRenderTarget(context.targets[view], transparent, 1.0f);
        for (VROverlayLayer* layer : layers) layer->Draw(context);
        renderer.UnbindRenderTarget();
    }
    std::vector<uint8_t> Read(uint32_t view) {
        std::vector<uint8_t> texels(size_t(context.widths[view]) * context.heights[view] * 4);
        SharedRenderer().ReadTexture(context.targets[view], texels.data(), texels.size(), framework::RowOrder::Storage);
        return texels;
    }
    FrameRecord frame;
    OverlayDrawContext context;
};

inline void SetRenderPose(RenderPose* pose, Quat orientation, Vec3 positionMm) {
    pose->orientation[0] = orientation.x;
    pose->orientation[1] = orientation.y;
    pose->orientation[2] = orientation.z;
    pose->orientation[3] = orientation.w;
    pose->transform[3] = positionMm.x;
    pose->transform[7] = positionMm.y;
    pose->transform[11] = positionMm.z;
}

// The ray through the centre of a stored pixel of a view's target, in tracking space.
struct PixelRay {
    Vec3 origin;
    Vec3 direction;
};

inline PixelRay RayThroughPixel(uint32_t view, const RenderPose& pose, uint32_t x, uint32_t y) {
    const ViewGeometry geometry = TestView(view);
    const float tanHalfV = std::tan(geometry.verticalFov / 2.0f);
    const float tanHalfH = tanHalfV * float(geometry.width) / float(geometry.height);
    // Stored row 0 is the bottom of what was drawn.
    const float ndcX = (float(x) + 0.5f) / float(geometry.width) * 2.0f - 1.0f;
    const float ndcY = (float(y) + 0.5f) / float(geometry.height) * 2.0f - 1.0f;
    const Vec3 eyeDirection{ndcX * tanHalfH, ndcY * tanHalfV, 1.0f};
    const Quat head = Normalize(Quat{pose.orientation[0], pose.orientation[1], pose.orientation[2], pose.orientation[3]});
    const Quat eyeYaw = AxisAngle(Vec3{0.0f, 1.0f, 0.0f}, geometry.yaw);
    const Vec3 headPosition{pose.transform[3], pose.transform[7], pose.transform[11]};
    PixelRay ray;
    ray.origin = headPosition + Rotate(head, Vec3{geometry.xOffsetMm, 0.0f, 0.0f});
    ray.direction = Rotate(head, Rotate(eyeYaw, eyeDirection));
    return ray;
}

// Where a ray meets the plane of a rectangle given by its centre, rotation and size, in the
// rectangle's own frame: (u, v) from the top-left corner, u rightwards, v downwards; true when
// that point lies inside the rectangle.
inline bool RectangleHit(const PixelRay& ray, Vec3 centre, Quat rotation, float widthMm, float heightMm, float* u,
                         float* v) {
    const Quat inverse = Conjugate(Normalize(rotation));
    const Vec3 o = Rotate(inverse, ray.origin - centre);
    const Vec3 d = Rotate(inverse, ray.direction);
    if (std::fabs(d.z) < 1e-6f) return false;
    const float t = -o.z / d.z;
    const Vec3 p = o + d * t;
    *u = p.x / widthMm + 0.5f;
    *v = 0.5f - p.y / heightMm;
    return t > 0.0f && *u >= 0.0f && *u <= 1.0f && *v >= 0.0f && *v <= 1.0f;
}

}  // namespace qarnix::test
