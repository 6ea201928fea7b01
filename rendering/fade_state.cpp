// The fade amount and direction.
#include "rendering/fade_state.h"

#include <algorithm>

namespace qarnix {

void FadeState::Configure(const FadeSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

FadeSettings FadeState::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void FadeState::SetTrackingValid(bool valid, double nowS) {
    std::lock_guard lock(mutex_);
    // With the setting off, tracking changes neither the direction nor the valid-since time.
    if (!settings_.onTrackingLoss) return;
    if (!valid) {
        direction_ = kToBlack;
        validSinceS_ = 0.0;
        return;
    }
    // Only the first valid call after a loss sets the time; for example, valid at 10.0 s with
    // inWaitS 0.5 turns the direction to fade-in at the first call after 10.5 s.
    if (validSinceS_ == 0.0) validSinceS_ = nowS;
    if (nowS - validSinceS_ > settings_.inWaitS) direction_ = kFadeIn;
}

void FadeState::StartFromBlack() {
    std::lock_guard lock(mutex_);
    amount_ = 1.0f;
    direction_ = kFadeIn;
}

float FadeState::Step(double nowS) {
    std::lock_guard lock(mutex_);
    // For example, outDurationS 0.5 and 0.1 s since the last step move the amount by 0.2 toward
    // black (+1) or toward visible (−1); the same duration also serves fading in.
    const double elapsedS = lastStepS_ < 0.0 ? 0.0 : nowS - lastStepS_;
    lastStepS_ = nowS;
    if (settings_.outDurationS > 0.0f) {
        amount_ += float(elapsedS / settings_.outDurationS) * direction_;
    } else {
        amount_ = direction_ > 0.0f ? 1.0f : 0.0f;  // no duration: the fade is immediate
    }
    amount_ = std::clamp(amount_, 0.0f, 1.0f);
    return amount_;
}

void FadeState::Restart() {
    std::lock_guard lock(mutex_);
    lastStepS_ = -1.0;
}

float FadeState::Amount() const {
    std::lock_guard lock(mutex_);
    return amount_;
}

float FadeState::Direction() const {
    std::lock_guard lock(mutex_);
    return direction_;
}

void RunFadeOut(double durationS, double periodMs, double tailMs, const FadeOutClock& clock,
                const std::function<void(float amount)>& write) {
    const double startS = clock.nowS();
    // A duration of 0 or less writes 0 and then 1 at once; otherwise each pass writes the elapsed
    // fraction, so 0.1 s of 0.4 s writes 0.25.
    write(0.0f);
    for (;;) {
        const double elapsedS = clock.nowS() - startS;
        if (durationS <= 0.0 || elapsedS >= durationS) break;
        write(float(elapsedS / durationS));
        clock.sleepMs(periodMs);
    }
    write(1.0f);
    clock.sleepMs(tailMs);
}

}  // namespace qarnix
