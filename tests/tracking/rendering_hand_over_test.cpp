// What the tracking service hands the rendering service: the fade on tracking
// loss and the neck model.
#include <gtest/gtest.h>

#include "rendering/rendering_service.h"
#include "tests/tracking/scripted_source.h"
#include "tests/tracking/test_env.h"

namespace qarnix {
namespace {

TEST(RenderingHandOver, FadeFollowsTrackingOnlyWhenEnabled)
{
    auto settings = test::DefaultSettings();
    {
        VRRenderingImpl2 rendering(settings.get());  // FadeOnTrackingLoss is off by default
        rendering.SetTrackingValid(false);
        EXPECT_EQ(rendering.FadeDirection(), -1.0f);
    }
    settings->SetBool("Rendering/FadeOnTrackingLoss", true);
    settings->SetFloat("Rendering/FadeInWait", 1000.0f);
    {
        VRRenderingImpl2 rendering(settings.get());
        rendering.SetTrackingValid(false);
        EXPECT_EQ(rendering.FadeDirection(), 1.0f);
        // Regained tracking fades in only after the wait.
        for (int i = 0; i < 3; ++i) rendering.SetTrackingValid(true);
        EXPECT_EQ(rendering.FadeDirection(), 1.0f);
    }
    settings->SetFloat("Rendering/FadeInWait", 0.0f);
    {
        VRRenderingImpl2 rendering(settings.get());
        rendering.SetTrackingValid(false);
        // The first valid call starts the wait; any later one is past a wait of zero.
        constexpr int kMaxCalls = 1000;
        for (int i = 0; i < kMaxCalls && rendering.FadeDirection() > 0.0f; ++i) rendering.SetTrackingValid(true);
        EXPECT_EQ(rendering.FadeDirection(), -1.0f);
    }
}

TEST(RenderingHandOver, NeckModelIsStoredAndLogged)
{
    test::LogCapture log;
    VRRenderingImpl2 rendering(nullptr);
    rendering.SetNeckModel(1.0f, 75.0f, 80.5f);
    float neck[3];
    rendering.NeckModel(neck);
    EXPECT_EQ(neck[0], 1.0f);
    EXPECT_EQ(neck[1], 75.0f);
    EXPECT_EQ(neck[2], 80.5f);
    EXPECT_TRUE(log.Contains(test::kInfo, "Rendering", "Setting neck model to [1.000, 75.000, 80.500]"));
}

}  // namespace
}  // namespace qarnix
