// A headless renderer and a simulated display driver with small, fast displays.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/simulated_display_driver.h"
#include "tests/framework/renderer_fixture.h"

namespace qarnix::display_test {

using framework::testing::ReportCollector;
using framework::testing::Rgba;

// The panels are small, 16 by 8. At 100 Hz each period is 10,000,000 ns, which matches kPeriodNs.
inline constexpr uint32_t kWidth = 16;
inline constexpr uint32_t kHeight = 8;
inline constexpr double kRefreshHz = 100.0;
inline constexpr int64_t kPhaseNs = 2'000'000;
inline constexpr int64_t kPeriodNs = 10'000'000;
inline constexpr uint32_t kWaitMs = 2000;  // bound on waiting for an event that must come

inline std::vector<framework::SimulatedDisplaySpec> TwoDisplays() {
    // Both displays have the same size and rate; only display 2 is shifted, by kPhaseNs (2 ms).
    return {{1, kWidth, kHeight, kRefreshHz, 0}, {2, kWidth, kHeight, kRefreshHz, kPhaseNs}};
}

class DisplayTest : public framework::testing::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The driver is created after the renderer fixture is set up, and it is destroyed before
        // that fixture tears down.
        driver_ = std::make_unique<framework::SimulatedDisplayDriver>(TwoDisplays());
    }
    void TearDown() override {
        driver_.reset();
        RendererTest::TearDown();
    }
    // A report matches if the given text appears anywhere in its text, so callers can pass either
    // a fragment or a whole message.
    bool Reported(const std::string& text) const {
        return std::any_of(collector_.reports.begin(), collector_.reports.end(),
                           [&](const auto& report) { return report.second.find(text) != std::string::npos; });
    }
    std::unique_ptr<framework::SimulatedDisplayDriver> driver_;
};

}  // namespace qarnix::display_test
