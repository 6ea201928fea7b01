// The headset as the OpenXR front end sees it: the library started (VR_Init), the head
// tracked, the hands registered with their tracked bodies, the rendering service initialised
// with two projection planes per eye. OpenXR's stereo views are the front planes (views 0 and
// 1); the side planes stay black for OpenXR applications until a view configuration with four
// views exists.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <openxr/openxr.h>

#include "openxr/display_clock.h"
#include "openxr/hand_bodies.h"

namespace qarnix::openxr {

inline constexpr uint32_t kStereoViews = 2;

// One view as the compositor expects it: the eye texture size, the field of view of its
// projection plane, and the plane's pose relative to the head (its yaw, the eye offset).
struct ViewGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    XrFovf fov{};
    XrPosef eyeInHead{};
};

class Headset {
public:
    static Headset& Get();

    // Idempotent; XR_ERROR_FORM_FACTOR_UNAVAILABLE when the library cannot reach the headset.
    XrResult Connect();
    void Disconnect();
    bool Connected() const { return connected_; }

    const std::string& Name() const { return name_; }
    const std::array<ViewGeometry, kStereoViews>& Views() const { return views_; }
    double RefreshHz() const { return refreshHz_; }
    bool PositionTracked() const { return positionTracked_; }
    // Without tracking the head stays still at a standing height: valid, not tracked.
    bool HeadTracked() const { return tracking_; }
    const DisplayClock& Clock() const { return clock_; }

    // The head in the stage frame (OpenXR axes, metres) predicted to `displayTimeNs`
    // (monotonic nanoseconds); false when the head is not tracked at all.
    bool HeadPose(int64_t displayTimeNs, XrPosef* pose) const;
    // Whether the hand (0 left, 1 right) is carried by a tracked body.
    bool HandLinked(uint32_t hand) const { return connected_ && hand < kHands && hands_[hand].linked; }
    // The hand's body in the stage frame predicted to `displayTimeNs`; false when the hand has
    // no body or its body is not tracked now.
    bool HandPose(uint32_t hand, int64_t displayTimeNs, XrPosef* pose) const;
    // The play area polygon in the stage frame, x and z in metres.
    std::vector<XrVector2f> PlayArea() const;

private:
    Headset() = default;
    bool ReadViews();
    // How far ahead of now `displayTimeNs` lies, within the prediction the tracking allows.
    static uint32_t PredictionMs(int64_t displayTimeNs);

    bool connected_ = false;
    bool tracking_ = false;
    bool positionTracked_ = false;
    std::string name_;
    double refreshHz_ = 60.0;
    std::array<ViewGeometry, kStereoViews> views_{};
    DisplayClock clock_;
    HandBodies hands_{};
};

}  // namespace qarnix::openxr
