// VRRenderingImpl2: the rendering service.
#pragma once

#include <atomic>
#include <mutex>

#include "qarnix/rendering.h"

namespace qarnix {

class IVRSettings;

class VRRenderingImpl2 : public IVRRendering {
public:
    // Reads "Rendering/IPD" and the fade settings; a null store keeps the defaults.
    explicit VRRenderingImpl2(IVRSettings* settings);
    ~VRRenderingImpl2() override = default;
    VRRenderingImpl2(const VRRenderingImpl2&) = delete;
    VRRenderingImpl2& operator=(const VRRenderingImpl2&) = delete;

    void SetTrackingValid(bool valid) override;
    void SetNeckModel(float x, float y, float z) override;

    void NeckModel(float out[3]) const;
    // +1 fading to black, −1 fading back in.
    float FadeDirection() const { return fadeDirection_.load(); }

private:
    float ipdMm_ = 63.5f;
    mutable std::mutex neckMutex_;  // the eye transforms may be read off the application thread
    float neckModel_[3] = {0.0f, 0.0f, 0.0f};
    bool fadeOnTrackingLoss_ = false;
    float fadeOutDurationS_ = 0.5f;
    float fadeInWaitS_ = 0.5f;
    std::atomic<float> fadeDirection_{-1.0f};
    // Set from whichever thread queries the head pose.
    std::atomic<double> trackingValidSinceS_{0.0};  // 0 = tracking not (yet) valid again
};

}  // namespace qarnix
