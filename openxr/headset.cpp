// Headset: the library's start-up, tracking and rendering as one connection.
#include "openxr/headset.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "openxr/frame_conversion.h"
#include "openxr/hand_bodies.h"
#include "openxr/runtime_trace.h"
#include "openxr/xr_platform.h"
#include "openxr/xr_log.h"
#include "platform/clock.h"
#include "qarnix/logger.h"
#include "qarnix/rendering.h"
#include "qarnix/sdk.h"
#include "qarnix/settings.h"
#include "qarnix/tracking.h"
#include "qarnix/tracking_setup.h"

namespace qarnix::openxr {

namespace {

// The environment variable DefaultSdkDirectory reads and, when it is unset, fills in from this
// library's own location.
constexpr const char* kSdkVariable = "QARNIX_SDK";
constexpr uint32_t kDualProjection = 0;  // rendering Init flags: two planes per eye, default yaws
// A head without position tracking stands at this eye height above the stage origin.
constexpr float kStandingEyeHeightM = 1.6f;
// Prediction is in whole milliseconds: the nanosecond lead is divided by kNsPerMs and held within
// 0..kMaxPredictionMs, so a display time 250 ms ahead asks for 100 ms and one already past asks
// for 0.
constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kMaxPredictionMs = 100;
constexpr size_t kSettingTextSize = 256;

// This library lives in <SDK>/lib/; without QARNIX_SDK the library starts from that tree.
void DefaultSdkDirectory() {
    // A QARNIX_SDK that is already set always wins; setenv below is also called with overwrite 0
    // for the same reason.
    if (std::getenv(kSdkVariable) != nullptr) return;
    Dl_info info{};
    // dladdr on this function's own address gives the file name of the shared object that contains
    // it; if that fails, nothing is set.
    if (dladdr(reinterpret_cast<void*>(&DefaultSdkDirectory), &info) == 0 || info.dli_fname == nullptr) return;
    std::string path = info.dli_fname;
    // Two trailing components are cut, so /opt/sdk/lib/libruntime.so becomes /opt/sdk/lib and then
    // /opt/sdk.
    for (int up = 0; up < 2; ++up) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return;
        path.erase(slash);
    }
    if (path.empty()) return;
    setenv(kSdkVariable, path.c_str(), 0);
    LogXr(LogLevelInfo, "QARNIX_SDK not set; using %s.", path.c_str());
}

// The rotation of a row-major rigid transform as a quaternion (x, y, z, w).
void RotationOf(const Matrix44& m, float q[4]) {
    // A positive trace lets w carry the square root; otherwise the largest diagonal term picks the
    // component computed from it, which keeps s from getting small. The identity has trace 3, so s
    // = 4 and the result is (0, 0, 0, 1); a half turn about x has diagonal (1, -1, -1) and takes
    // the second branch with s = 4, giving (1, 0, 0, 0).
    const float trace = m.m[0][0] + m.m[1][1] + m.m[2][2];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q[3] = 0.25f * s;
        q[0] = (m.m[2][1] - m.m[1][2]) / s;
        q[1] = (m.m[0][2] - m.m[2][0]) / s;
        q[2] = (m.m[1][0] - m.m[0][1]) / s;
    } else if (m.m[0][0] > m.m[1][1] && m.m[0][0] > m.m[2][2]) {
        const float s = std::sqrt(1.0f + m.m[0][0] - m.m[1][1] - m.m[2][2]) * 2.0f;
        q[3] = (m.m[2][1] - m.m[1][2]) / s;
        q[0] = 0.25f * s;
        q[1] = (m.m[0][1] + m.m[1][0]) / s;
        q[2] = (m.m[0][2] + m.m[2][0]) / s;
    } else if (m.m[1][1] > m.m[2][2]) {
        const float s = std::sqrt(1.0f + m.m[1][1] - m.m[0][0] - m.m[2][2]) * 2.0f;
        q[3] = (m.m[0][2] - m.m[2][0]) / s;
        q[0] = (m.m[0][1] + m.m[1][0]) / s;
        q[1] = 0.25f * s;
        q[2] = (m.m[1][2] + m.m[2][1]) / s;
    } else {
        const float s = std::sqrt(1.0f + m.m[2][2] - m.m[0][0] - m.m[1][1]) * 2.0f;
        q[3] = (m.m[1][0] - m.m[0][1]) / s;
        q[0] = (m.m[0][2] + m.m[2][0]) / s;
        q[1] = (m.m[1][2] + m.m[2][1]) / s;
        q[2] = 0.25f * s;
    }
}

// The headset's model name from its HMD settings file ("Name").
std::string HeadsetName() {
    char path[kMaxPath] = {};
    VR_GetSettingsPath(SettingsType_HmdSettingsFile, path);
    std::ifstream file(path);
    // Exceptions are off and comments are allowed, so a missing, unreadable or malformed file
    // yields a discarded value that is not an object, and the name falls back to "headset".
    const nlohmann::json document = nlohmann::json::parse(file, nullptr, false, true);
    if (document.is_object() && document.contains("Name") && document["Name"].is_string())
        return document["Name"].get<std::string>();
    return "headset";
}

std::string SettingText(const char* key) {
    char value[kSettingTextSize] = {};
    if (VRSettings() == nullptr || VRSettings()->GetString(key, value, sizeof value) == 0) return {};
    return value;
}

}  // namespace

Headset& Headset::Get() {
    static Headset headset;
    return headset;
}

XrResult Headset::Connect() {
    if (connected_) return XR_SUCCESS;
    // This runs before VR_Init, so the SDK directory and any trace log file are in place when the
    // library starts.
    DefaultSdkDirectory();
    const std::string& logFile = RuntimeTrace::Get().LogFile();
    if (!logFile.empty() && VRLogger() != nullptr) VRLogger()->SetLogFile(logFile.c_str());
    const EVRInitError init = VR_Init();
    if (init != VRInitError_None) {
        LogXr(LogLevelError, "(xrGetSystem) The headset runtime did not start: %s", VR_GetVRInitError(init));
        // Shutdown follows even a failed VR_Init; connected_ stays false, so a later Connect
        // starts again from the beginning.
        VR_Shutdown();
        return XR_ERROR_FORM_FACTOR_UNAVAILABLE;
    }
    // Failed head tracking is not fatal: HeadPose then serves the still standing pose.
    const EVRTrackingError tracking = InitHmdTracking(nullptr, false);
    tracking_ = tracking == VRTrackingError_None;
    // Only an "Imu" tracking type turns position off; an unreadable setting gives an empty string,
    // which counts as position tracked.
    positionTracked_ = tracking_ && SettingText("HmdTrackingType") != "Imu";
    if (!tracking_) LogXr(LogLevelWarning, "Head tracking could not start (error %u); the head stays still.", tracking);
    hands_ = RegisterHands();
    const uint32_t rendering = VRRendering()->Init(kDualProjection);
    if (rendering != VRRenderingError_None || !ReadViews()) {
        LogXr(LogLevelError, "(xrGetSystem) The headset's rendering did not start (error %u).", rendering);
        VR_Shutdown();
        return XR_ERROR_FORM_FACTOR_UNAVAILABLE;
    }
    name_ = HeadsetName();
    // The clock takes refreshHz_, which ReadViews has just set, so this call must come after it.
    clock_.Attach(refreshHz_);
    // connected_ is set last, so both failure paths above leave the headset disconnected.
    connected_ = true;
    return XR_SUCCESS;
}

bool Headset::ReadViews() {
    IVRRendering* rendering = VRRendering();
    DisplaySpecs specs{};
    if (rendering->GetDisplaySpecs(&specs) != VRRenderingError_None) return false;
    refreshHz_ = specs.refreshRate > 0 ? double(specs.refreshRate) : 60.0;
    for (uint32_t view = 0; view < kStereoViews; ++view) {
        ViewGeometry& g = views_[view];
        rendering->GetRecommendedRenderTargetSize(view, &g.width, &g.height);
        if (g.width == 0 || g.height == 0 || g.width == 0xFFFFFFFFu) return false;
        // Any convention gives the same scale terms: 1 / tan of the half angles.
        const Matrix44 p = rendering->GetProjectionMatrix(view, 0.1f, 100.0f, MatrixConvention_OpenGLRightHanded);
        // Only the scale terms are read, so the field of view comes out symmetric, and a zero or
        // negative term is refused. With p.m[0][0] = 1 the half angle is atan(1) ≈ 0.785 rad, so
        // left is −0.785 and right is 0.785.
        if (p.m[0][0] <= 0.0f || p.m[1][1] <= 0.0f) return false;
        const float halfH = std::atan(1.0f / p.m[0][0]);
        const float halfV = std::atan(1.0f / p.m[1][1]);
        g.fov = {-halfH, halfH, halfV, -halfV};
        const Matrix44 eye = rendering->GetEyeToHeadTransform(view);
        float q[4];
        // The eye's rotation comes from the upper 3×3 of the row-major transform and its offset
        // from the last column.
        RotationOf(eye, q);
        const float t[3] = {eye.m[0][3], eye.m[1][3], eye.m[2][3]};
        g.eyeInHead = PoseToXr(q, t);
    }
    return true;
}

void Headset::Disconnect() {
    if (!connected_) return;
    connected_ = false;
    tracking_ = false;
    hands_ = {};
    // The library's shut-down must not reach a GLX context the application left current.
    Display* display = glXGetCurrentDisplay();
    const GLXContext context = glXGetCurrentContext();
    const GLXDrawable draw = glXGetCurrentDrawable(), read = glXGetCurrentReadDrawable();
    // The application's context is released only for the shutdown and is then made current again
    // with its own draw and read drawables.
    if (context != nullptr) glXMakeCurrent(display, None, nullptr);
    VR_Shutdown();
    if (context != nullptr) glXMakeContextCurrent(display, draw, read, context);
}

bool Headset::HeadPose(int64_t displayTimeNs, XrPosef* pose) const {
    *pose = IdentityPose();
    // The still pose is written before any check, so every return leaves either it or a tracked
    // pose in *pose.
    pose->position.y = kStandingEyeHeightM;
    // Without tracking, the still pose counts as valid whenever the headset is connected.
    if (!tracking_ || VRTracking() == nullptr) return connected_;
    Pose head;
    if (VRTracking()->GetHmdPose(&head, PredictionMs(displayTimeNs), false) != VRTrackingError_None) return false;
    const XrPosef tracked = PoseToXr(head);
    pose->orientation = tracked.orientation;
    // An IMU-only head turns, but its position stays at the standing point.
    if (positionTracked_) pose->position = tracked.position;
    return true;
}

bool Headset::HandPose(uint32_t hand, int64_t displayTimeNs, XrPosef* pose) const {
    *pose = IdentityPose();
    if (!connected_ || hand >= kHands) return false;
    return LocateHand(hands_[hand], PredictionMs(displayTimeNs), pose);
}

uint32_t Headset::PredictionMs(int64_t displayTimeNs) {
    return static_cast<uint32_t>(
        std::clamp<int64_t>((displayTimeNs - platform::CounterNow()) / kNsPerMs, 0, kMaxPredictionMs));
}

std::vector<XrVector2f> Headset::PlayArea() const {
    std::vector<XrVector2f> area;
    if (!connected_ || VRTracking() == nullptr) return area;
    float* points = nullptr;
    uint32_t count = 0;
    // The bounds arrive as count pairs of floats. Each pair is scaled by 0.001 into metres, and
    // its second value is negated to become z, so (1500, 2000) becomes (1.5, −2.0).
    if (VRTracking()->GetBounds(&points, &count) != VRTrackingError_None || points == nullptr) return area;
    for (uint32_t i = 0; i < count; ++i) area.push_back({points[2 * i] * 0.001f, -points[2 * i + 1] * 0.001f});
    // The array is released here with delete[], so this method owns what GetBounds hands back.
    delete[] points;
    return area;
}

}  // namespace qarnix::openxr
