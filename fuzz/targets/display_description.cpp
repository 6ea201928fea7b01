// The displays description QarnixSystem writes into the IPC directory ("QarnixDisplays.json"),
// read from a real file by the simulated display driver of every application process, which
// enumerates and acquires what it describes: every display read must be one the simulation
// can drive, and written back it must read the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/input_file.h"
#include "framework/display_description.h"
#include "framework/simulated_display_driver.h"

namespace {

std::string g_path;
// One driver for the whole run, as in an application process: it reads the file again at
// every enumeration.
qarnix::framework::SimulatedDisplayDriver* g_driver = nullptr;

bool Drivable(const qarnix::framework::SimulatedDisplaySpec& spec) {
    return spec.id != 0 && spec.width > 0 && spec.height > 0 && std::isfinite(spec.refreshHz) && spec.refreshHz > 0.0 &&
           spec.phaseOffsetNs >= 0 && spec.phaseOffsetNs < std::llround(1e9 / spec.refreshHz);
}

bool Same(const qarnix::framework::SimulatedDisplaySpec& a, const qarnix::framework::SimulatedDisplaySpec& b) {
    return a.id == b.id && a.width == b.width && a.height == b.height && a.refreshHz == b.refreshHz &&
           a.phaseOffsetNs / 1000 == b.phaseOffsetNs / 1000;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_path = qarnix::fuzz::ScratchDirectory() + "/" + qarnix::framework::kDisplayDescriptionFile;
    g_driver = new qarnix::framework::SimulatedDisplayDriver(qarnix::framework::SimulatedDisplayDriver::SpecSource(
        [] { return qarnix::framework::ReadDisplayDescription(g_path); }));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using qarnix::framework::SimulatedDisplaySpec;
    const std::string& path = g_path;
    qarnix::fuzz::WriteInputFile(path, data, size);
    const std::vector<SimulatedDisplaySpec> displays = qarnix::framework::ReadDisplayDescription(path);
    for (const SimulatedDisplaySpec& spec : displays)
        if (!Drivable(spec)) std::abort();

    const std::string copy = qarnix::fuzz::ScratchDirectory() + "/copy.json";
    if (!qarnix::framework::WriteDisplayDescription(copy, displays, nullptr)) std::abort();
    const std::vector<SimulatedDisplaySpec> again = qarnix::framework::ReadDisplayDescription(copy);
    if (again.size() != displays.size()) std::abort();
    for (size_t i = 0; i < displays.size(); ++i)
        if (!Same(displays[i], again[i])) std::abort();

    // The driver's view of the same file: what it enumerates it can hand out.
    std::vector<uint32_t> identifiers;
    if (g_driver->EnumerateDisplays(&identifiers) != qarnix::platform::kDisplayOk) std::abort();
    if (identifiers.size() > displays.size()) std::abort();
    for (uint32_t identifier : identifiers) {
        qarnix::platform::DisplayHandle handle = 0;
        if (g_driver->GetDisplayHandle(identifier, &handle) != qarnix::platform::kDisplayOk || handle == 0)
            std::abort();
        qarnix::platform::VBlankStatistics statistics;
        if (g_driver->GetVBlankStatistics(handle, &statistics) == qarnix::platform::kDisplayOk) std::abort();  // not held
    }
    return 0;
}
