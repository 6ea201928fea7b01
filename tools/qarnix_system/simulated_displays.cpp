// The simulated displays' description, written when QarnixSystem starts and removed when it stops.
#include "tools/qarnix_system/simulated_displays.h"

#include <cstdio>
#include <string>

#include "framework/display_description.h"
#include "core/log.h"
#include "tools/qarnix_system/system_texts.h"

namespace qarnix::system {

namespace {
constexpr int64_t kNsPerUs = 1000;
}

// The specs follow the driver's identifier order. They share size and rate, and each one's phase
// grows by phaseOffsetUs. With ids {1, 2} and 200 µs, the phases are 0 ns and 200000 ns.
bool PublishSimulatedDisplays(const SystemConfig& config) {
    std::vector<framework::SimulatedDisplaySpec> specs;
    int64_t phaseNs = 0;
    for (uint32_t id : DriverDisplayIds(config)) {
        framework::SimulatedDisplaySpec spec;
        spec.id = id;
        spec.width = config.displays.width;
        spec.height = config.displays.height;
        spec.refreshHz = config.displays.refreshHz;
        spec.phaseOffsetNs = phaseNs;
        // Widened before the multiplication, so the product and the running sum are 64-bit.
        phaseNs += static_cast<int64_t>(config.displays.phaseOffsetUs) * kNsPerUs;
        specs.push_back(spec);
    }
    const std::string path = framework::DisplayDescriptionPath();
    std::string error;
    // An empty path is also reported as a failure; the logged error text is then empty.
    if (path.empty() || !framework::WriteDisplayDescription(path, specs, &error)) {
        SdkLog(kCategorySystem, LogLevel_Error, kLogDisplaysNotPublished, error.c_str());
        return false;
    }
    SdkLog(kCategorySystem, LogLevel_Info, kLogDisplaysPublished, static_cast<unsigned>(specs.size()),
           config.displays.refreshHz, path.c_str());
    return true;
}

void WithdrawSimulatedDisplays() {
    const std::string path = framework::DisplayDescriptionPath();
    // The result of remove is ignored, so a file that is already gone is not an error.
    if (!path.empty()) std::remove(path.c_str());
}

}  // namespace qarnix::system
