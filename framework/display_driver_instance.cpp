// The process's display driver: the simulated displays that QarnixSystem describes.
#include "framework/display_driver_instance.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "framework/display_description.h"
#include "framework/simulated_display_driver.h"

namespace qarnix::framework {
namespace {
std::atomic<platform::DisplayDriver*> g_installed{nullptr};

platform::DisplayDriver& DefaultDriver() {
    // Lives until the process ends: compositor threads of late-unloading applications may
    // still hold its waitables.
    static SimulatedDisplayDriver* driver = new SimulatedDisplayDriver(
        SimulatedDisplayDriver::SpecSource([] { return ReadDisplayDescription(DisplayDescriptionPath()); }));
    return *driver;
}
}  // namespace

platform::DisplayDriver& ProcessDisplayDriver() {
    if (platform::DisplayDriver* installed = g_installed.load()) return *installed;
    return DefaultDriver();
}

void SetProcessDisplayDriver(platform::DisplayDriver* driver) { g_installed.store(driver); }

}  // namespace qarnix::framework
