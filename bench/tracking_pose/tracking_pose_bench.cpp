// Cost of a pose query on the frame path: the eight-step prediction alone, and a
// full query of an inertial rigid body with prediction and ground-truth offsets.
#include <benchmark/benchmark.h>

#include "framework/report.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tracking/pose_math.h"
#include "tracking/tracking_service.h"
#include "tracking/tracking_system_factory.h"

namespace qarnix {
namespace {

Pose MovingPose()
{
    Pose pose;
    pose.orientation[1] = 0.3826834f;
    pose.orientation[3] = 0.9238795f;
    pose.velocity[0] = 300.0f;
    pose.acceleration[2] = 50.0f;
    pose.angularVelocity[1] = 0.003f;
    pose.angularAcceleration[0] = 0.0001f;
    return pose;
}

void BM_PredictPose(benchmark::State& state)
{
    const Pose source = MovingPose();
    for (auto _ : state) {
        Pose pose = source;
        PredictPose(pose, 20);
        benchmark::DoNotOptimize(pose);
    }
}
BENCHMARK(BM_PredictPose);

// An inertial source that always has the same pose.
class FixedSource : public VRTrackingSystem {
public:
    bool Init(IVRSettings*) override { return true; }
    bool IsConnected() override { return true; }
    void UpdateSettings(IVRSettings*) override {}
    bool GetPose(uint32_t, Pose& pose) override
    {
        pose = MovingPose();
        return true;
    }
};

void BM_GetPoseInertial(benchmark::State& state)
{
    framework::SetMessageBoxSuppressed(true);  // no play-area segment here, and no need to say so
    InstallTrackingSystemCreator(TrackingSystem_Yei, [] { return std::unique_ptr<VRTrackingSystem>(new FixedSource); });
    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    VRTrackingImpl tracking(&settings, nullptr);
    tracking.AddTrackingSystem(TrackingSystem_Yei, false);
    uint32_t id = 0;
    tracking.AddRigidBody(TrackingSystem_Yei, nullptr, 0, &id);
    for (auto _ : state) {
        Pose pose;
        benchmark::DoNotOptimize(tracking.GetPose(id, &pose, 20, false));
        benchmark::DoNotOptimize(pose);
    }
    InstallTrackingSystemCreator(TrackingSystem_Yei, {});
}
BENCHMARK(BM_GetPoseInertial);

}  // namespace
}  // namespace qarnix

BENCHMARK_MAIN();
