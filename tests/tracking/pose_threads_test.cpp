// Head-pose queries from several threads at once (the application's, the compositor's, the
// late latcher's) while the application's thread moves the ground-truth offsets. Run under
// ThreadSanitizer it shows the query path free of data races; everywhere it checks that no
// query sees a torn offset: every orientation is one the offsets can produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "rendering/rendering_service.h"
#include "tests/tracking/test_env.h"
#include "tracking/seq_locked.h"
#include "tracking/tracking_service.h"
#include "tracking/tracking_system_factory.h"

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"

namespace qarnix {
namespace {

constexpr float kSteady[4] = {0.0f, 0.3826834f, 0.0f, 0.9238795f};  // 45° of yaw

// An inertial source whose pose never changes; safe from any thread.
class SteadySource : public VRTrackingSystem {
public:
    bool Init(IVRSettings*) override { return true; }
    bool IsConnected() override { return true; }
    void UpdateSettings(IVRSettings*) override {}
    bool GetPose(uint32_t, Pose& pose) override
    {
        pose = Pose{};
        for (int i = 0; i < 4; ++i) pose.orientation[i] = kSteady[i];
        return true;
    }
};

Pose Truth(float x, float y, float z, float w)
{
    Pose pose;
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    pose.orientation[0] = x / n;
    pose.orientation[1] = y / n;
    pose.orientation[2] = z / n;
    pose.orientation[3] = w / n;
    return pose;
}

bool SameOrientation(const Pose& pose, const float q[4])
{
    // q and −q are the same rotation.
    float same = 0.0f, opposite = 0.0f;
    for (int i = 0; i < 4; ++i) {
        same = std::max(same, std::fabs(pose.orientation[i] - q[i]));
        opposite = std::max(opposite, std::fabs(pose.orientation[i] + q[i]));
    }
    return std::min(same, opposite) < 1e-4f;
}

// Readers never see a value that is half one write and half another.
TEST(PoseThreads, SeqLockedValuesAreNeverTorn)
{
    struct Seven {
        uint32_t v[7];
    };
    SeqLocked<Seven> value;
    constexpr uint32_t kWrites = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            uint32_t last = 0;
            while (!done.load()) {
                const Seven seen = value.Load();
                for (uint32_t x : seen.v) torn += x != seen.v[0];
                torn += seen.v[0] < last;  // never older than a value read before
                last = seen.v[0];
            }
        });
    }
    for (uint32_t k = 1; k <= kWrites; ++k) value.Store(Seven{{k, k, k, k, k, k, k}});
    done.store(true);
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(value.Load().v[6], kWrites);
}

TEST(PoseThreads, FourThreadsQueryWhileTheOffsetsChange)
{
    test::TempEnv env;
    auto previous = InstallTrackingSystemCreator(TrackingSystem_Yei,
                                                 [] { return std::unique_ptr<VRTrackingSystem>(new SteadySource); });
    auto settings = std::make_unique<VRSettingsImpl>();
    settings->LoadDefaults(kDefaultSettingsDocument);
    VRRenderingImpl2 rendering(settings.get());
    uint32_t id = 0;
    constexpr int kThreads = 4;
    constexpr int kQueries = 3000;
    constexpr int kCalibrations = 300;
    const Pose truths[2] = {Truth(0.1f, 0.2f, 0.0f, 1.0f), Truth(-0.3f, 0.0f, 0.4f, 0.8f)};
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};
    {
        VRTrackingImpl tracking(settings.get(), [&] { return &rendering; });
        ASSERT_EQ(tracking.AddTrackingSystem(TrackingSystem_Yei, false), VRTrackingError_None);
        ASSERT_EQ(tracking.AddRigidBody(TrackingSystem_Yei, nullptr, 0, &id), VRTrackingError_None);
        ASSERT_EQ(tracking.SetHmdRigidId(id), VRTrackingError_None);

        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < kQueries; ++i) {
                    Pose pose;
                    // One thread asks by rigid id, as a latcher holding the id would.
                    const EVRTrackingError result =
                        t == 0 ? tracking.GetPose(id, &pose, 10, false) : tracking.GetHmdPose(&pose, 10, false);
                    if (result != VRTrackingError_None) {
                        ++wrong;
                        continue;
                    }
                    ++answered;
                    if (!SameOrientation(pose, kSteady) && !SameOrientation(pose, truths[0].orientation) &&
                        !SameOrientation(pose, truths[1].orientation))
                        ++wrong;
                }
            });
        }
        go.store(true);
        for (int c = 0; c < kCalibrations; ++c) tracking.SetGroundTruth(id, &truths[c % 2], false);
        for (auto& thread : threads) thread.join();
    }
    InstallTrackingSystemCreator(TrackingSystem_Yei, previous);
    EXPECT_EQ(answered.load(), kThreads * kQueries);
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace qarnix
