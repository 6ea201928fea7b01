// The script of the simulated Lighthouse runtime (the file QARNIX_LIGHTHOUSE_SCRIPT names),
// parsed as the runtime parses it; every device it scripts is then moved, connected, made
// valid and pressed at a few moments as the runtime asks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/simulated_lighthouse_script.h"

namespace {

bool Window(const qarnix::platform::TimeWindow& window) { return window.until >= window.from; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qarnix::platform::SimulatedLighthouseScript script;
    std::string error;
    if (!qarnix::platform::ParseLighthouseScript(text, script, error)) {
        if (error.empty()) std::abort();  // a refused script says why
        return 0;
    }
    const double moments[] = {0.0, 0.25, 1.5, 3600.0};
    for (const qarnix::platform::SimulatedLighthouseDevice& device : script.devices) {
        for (const auto& window : device.connected)
            if (!Window(window)) std::abort();
        for (const auto& window : device.invalid)
            if (!Window(window)) std::abort();
        for (const auto& press : device.presses)
            if (press.bit < 0 || press.bit > 63 || !Window(press.window)) std::abort();
        if (!device.motion) continue;
        for (double seconds : moments) {
            const qarnix::platform::DeviceMotionSample sample = device.motion(seconds);
            (void)sample;
        }
    }
    return 0;
}
