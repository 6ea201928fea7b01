// Fade to black: driven by tracking loss and by the first frame, stepped at every present.
// Times come from the caller (seconds), so tests drive it with their own clock.
#pragma once

#include <functional>
#include <mutex>

namespace qarnix {

struct FadeSettings {
    bool onTrackingLoss = false;  // "Rendering/FadeOnTrackingLoss"
    float outDurationS = 0.5f;    // "Rendering/FadeOutDuration"
    float inWaitS = 0.5f;         // "Rendering/FadeInWait"
};

class FadeState {
public:
    static constexpr float kToBlack = 1.0f;
    static constexpr float kFadeIn = -1.0f;

    void Configure(const FadeSettings& settings);
    FadeSettings Settings() const;

    // Losing tracking starts the fade to black at once; tracking that has been valid for more
    // than the wait fades back in. Called from whichever thread reads the head pose.
    void SetTrackingValid(bool valid, double nowS);
    // The first submitted frame fades in from black.
    void StartFromBlack();
    // Advances by the time since the previous step (the first step measures from itself);
    // the new amount, 0 = fully visible, 1 = black.
    float Step(double nowS);
    void Restart();  // the next step measures from itself again

    float Amount() const;
    float Direction() const;

private:
    mutable std::mutex mutex_;
    FadeSettings settings_;
    float amount_ = 0.0f;
    float direction_ = kFadeIn;
    double validSinceS_ = 0.0;  // 0 = tracking not (yet) valid again
    double lastStepS_ = -1.0;   // < 0 before the first step
};

// The fade to black before the displays are let go: writes amounts from 0 to 1 over durationS,
// one step per display period with a sleep between steps (never polling the clock), then 1 and
// a last sleep of tailMs so the black frame is shown.
struct FadeOutClock {
    std::function<double()> nowS;
    std::function<void(double ms)> sleepMs;
};
void RunFadeOut(double durationS, double periodMs, double tailMs, const FadeOutClock& clock,
                const std::function<void(float amount)>& write);

}  // namespace qarnix
