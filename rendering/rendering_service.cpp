// The rendering service's set-up from the settings, fade on tracking loss and neck model.
#include "rendering/rendering_service.h"

#include "platform/clock.h"
#include "qarnix/settings.h"
#include "core/log.h"

namespace qarnix {

namespace {

constexpr const char* kLogCategory = "Rendering";
constexpr const char* kKeyIpd = "Rendering/IPD";
constexpr const char* kKeyFadeOnTrackingLoss = "Rendering/FadeOnTrackingLoss";
constexpr const char* kKeyFadeOutDuration = "Rendering/FadeOutDuration";
constexpr const char* kKeyFadeInWait = "Rendering/FadeInWait";
constexpr const char* kMsgNeckModel = "Setting neck model to [%.3f, %.3f, %.3f]";
constexpr float kFadeToBlack = 1.0f;
constexpr float kFadeIn = -1.0f;

double NowSeconds()
{
    return static_cast<double>(platform::CounterNow()) / static_cast<double>(platform::kCounterFrequency);
}

}  // namespace

VRRenderingImpl2::VRRenderingImpl2(IVRSettings* settings)
{
    if (settings == nullptr) {
        return;
    }
    settings->GetFloat(kKeyIpd, &ipdMm_);
    settings->GetBool(kKeyFadeOnTrackingLoss, &fadeOnTrackingLoss_);
    settings->GetFloat(kKeyFadeOutDuration, &fadeOutDurationS_);
    settings->GetFloat(kKeyFadeInWait, &fadeInWaitS_);
}

void VRRenderingImpl2::SetTrackingValid(bool valid)
{
    if (!fadeOnTrackingLoss_) {
        return;
    }
    if (!valid) {
        fadeDirection_.store(kFadeToBlack);
        trackingValidSinceS_.store(0.0);
        return;
    }
    double now = NowSeconds();
    double since = 0.0;
    if (trackingValidSinceS_.compare_exchange_strong(since, now)) {
        since = now;
    }
    if (now - since > fadeInWaitS_) {
        fadeDirection_.store(kFadeIn);
    }
}

void VRRenderingImpl2::SetNeckModel(float x, float y, float z)
{
    {
        std::lock_guard lock(neckMutex_);
        neckModel_[0] = x;
        neckModel_[1] = y;
        neckModel_[2] = z;
    }
    SdkLog(kLogCategory, LogLevel_Info, kMsgNeckModel, double(x), double(y), double(z));
}

void VRRenderingImpl2::NeckModel(float out[3]) const
{
    std::lock_guard lock(neckMutex_);
    for (int i = 0; i < 3; ++i) {
        out[i] = neckModel_[i];
    }
}

}  // namespace qarnix
