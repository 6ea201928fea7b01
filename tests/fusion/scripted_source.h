// A tracking source whose pose and history the test sets, and which remembers
// what the fusion asked of it.
#pragma once

#include <cmath>
#include <stdexcept>
#include <vector>

#include "qarnix/settings.h"
#include "tracking/tracking_system.h"

namespace qarnix::test {

class ScriptedSource : public VRTrackingSystem {
public:
    // The optical rotation factor in force is read from these settings at every history fetch.
    explicit ScriptedSource(IVRSettings* settings = nullptr) : settings_(settings) {}

    bool Init(IVRSettings*) override { return true; }
    bool IsConnected() override { return true; }
    void UpdateSettings(IVRSettings*) override {}
    bool GetPose(uint32_t, Pose& out) override
    {
        if (hasPose) {
            out = pose;
        }
        return hasPose;
    }
    void GetPoseHistory(uint32_t, std::vector<PoseSample>& samples) override
    {
        float factor = NAN;
        if (settings_ != nullptr) {
            settings_->GetFloat("Tracking/PhaseSpace/RotLowPassFactor", &factor);
        }
        factorsSeen.push_back(factor);
        if (historyThrows) {
            throw std::runtime_error("history unavailable");
        }
        samples.insert(samples.end(), history.begin(), history.end());
    }
    void SetReferenceOrientation(const float& x, const float& y, const float& z, const float& w) override
    {
        ++referenceCount;
        VRTrackingSystem::SetReferenceOrientation(x, y, z, w);
    }
    void SetHmdFilterEnabled(bool enabled) override { hmdFilterCalls.push_back(enabled); }
    void SetYawCorrection(float degrees) override { yawCorrections.push_back(degrees); }

    Pose pose;
    bool hasPose = true;
    bool historyThrows = false;
    std::vector<PoseSample> history;

    std::vector<float> factorsSeen;
    std::vector<bool> hmdFilterCalls;
    std::vector<float> yawCorrections;
    int referenceCount = 0;

private:
    IVRSettings* settings_;
};

inline constexpr float kPi = 3.14159265358979f;

// yaw ⊗ pitch: a pitch about x, then the heading about y.
inline void YawPitch(float yawDeg, float pitchDeg, float out[4])
{
    const float hy = yawDeg * kPi / 360.0f;
    const float hp = pitchDeg * kPi / 360.0f;
    const float cy = std::cos(hy), sy = std::sin(hy), cp = std::cos(hp), sp = std::sin(hp);
    out[0] = cy * sp;
    out[1] = sy * cp;
    out[2] = -sy * sp;
    out[3] = cy * cp;
}

}  // namespace qarnix::test
