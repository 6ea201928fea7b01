// Scan-out read-back through the simulated display driver.
#include "openxr/scanout_dump.h"

#include <vector>

#include "framework/display_driver_instance.h"
#include "framework/simulated_display_driver.h"
#include "openxr/headset.h"
#include "openxr/xr_log.h"

namespace qarnix::openxr {

namespace {

// Presented images kept per display: the newest is read back when the session ends.
constexpr uint32_t kRetainedScanouts = 2;

framework::SimulatedDisplayDriver* SimulatedDriver() {
    return dynamic_cast<framework::SimulatedDisplayDriver*>(&framework::ProcessDisplayDriver());
}

}  // namespace

bool RetainScanouts() {
    framework::SimulatedDisplayDriver* driver = SimulatedDriver();
    if (driver == nullptr) return false;
    driver->SetRetainedScanouts(kRetainedScanouts);
    return true;
}

int WriteLastScanouts(const std::string& directory) {
    framework::SimulatedDisplayDriver* driver = SimulatedDriver();
    if (driver == nullptr || directory.empty()) return 0;
    uint32_t count = 0;
    const uint32_t* ids = Headset::Get().Clock().DisplayIds(&count);
    int written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<framework::ScanoutEntry> record = driver->ScanoutRecord(ids[i]);
        for (auto it = record.rbegin(); it != record.rend(); ++it) {
            if (it->kind != framework::ScanoutEventKind::VBlank || it->presentSequence == 0) continue;
            const std::string path = directory + "/display_" + std::to_string(ids[i]) + ".png";
            if (driver->WriteScanoutPng(ids[i], it->vblankCounter, path)) {
                ++written;
                break;
            }
        }
    }
    LogXr(LogLevelInfo, "Wrote %d scanned-out display images to %s.", written, directory.c_str());
    return written;
}

}  // namespace qarnix::openxr
