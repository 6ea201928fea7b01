// Scan-out read-back through the simulated display driver.
#include "openxr/scanout_dump.h"

#include <chrono>
#include <thread>
#include <vector>

#include "framework/display_driver_instance.h"
#include "framework/simulated_display_driver.h"
#include "openxr/headset.h"
#include "openxr/runtime_lock.h"
#include "openxr/xr_log.h"

namespace qarnix::openxr {

namespace {

// Presented images kept per display: the one on screen and those queued behind it.
constexpr uint32_t kRetainedScanouts = 3;
// Bound on waiting for a present after retention began (the compositor may be slow).
constexpr auto kPresentWait = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(10);

struct RetentionMark {
    uint32_t displayId;
    uint64_t presentSequence;  // presents up to this one have no copy
};

std::vector<RetentionMark>& Marks() {
    static std::vector<RetentionMark> marks;
    return marks;
}

framework::SimulatedDisplayDriver* SimulatedDriver() {
    return dynamic_cast<framework::SimulatedDisplayDriver*>(&framework::ProcessDisplayDriver());
}

// The latest vertical blank that shows a present newer than `after`; false when none yet.
bool LatestScanoutAfter(framework::SimulatedDisplayDriver& driver, uint32_t id, uint64_t after,
                        framework::ScanoutEntry* found) {
    const std::vector<framework::ScanoutEntry> record = driver.ScanoutRecord(id);
    for (auto it = record.rbegin(); it != record.rend(); ++it) {
        if (it->kind == framework::ScanoutEventKind::VBlank && it->presentSequence > after) {
            *found = *it;
            return true;
        }
    }
    return false;
}

}  // namespace

bool RetainScanouts() {
    framework::SimulatedDisplayDriver* driver = SimulatedDriver();
    if (driver == nullptr) return false;
    driver->SetRetainedScanouts(kRetainedScanouts);
    Marks().clear();
    uint32_t count = 0;
    const uint32_t* ids = Headset::Get().Clock().DisplayIds(&count);
    for (uint32_t i = 0; i < count; ++i) Marks().push_back({ids[i], 0});
    return true;
}

int WriteLastScanouts(const std::string& directory) {
    framework::SimulatedDisplayDriver* driver = SimulatedDriver();
    if (driver == nullptr || directory.empty()) return 0;
    int written = 0;
    for (const RetentionMark& mark : Marks()) {
        const std::string path = directory + "/display_" + std::to_string(mark.displayId) + ".png";
        // Presents already queued when retention began have no copy: try newer ones until one has.
        uint64_t tried = mark.presentSequence;
        bool done = false;
        const auto deadline = std::chrono::steady_clock::now() + kPresentWait;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            framework::ScanoutEntry entry;
            bool shown = false;
            WithoutRuntimeLock([&] {
                while (!(shown = LatestScanoutAfter(*driver, mark.displayId, tried, &entry)) &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(kPoll);
            });
            if (!shown) break;
            tried = entry.presentSequence;
            done = driver->WriteScanoutPng(mark.displayId, entry.vblankCounter, path);
        }
        if (done) ++written;
    }
    driver->SetRetainedScanouts(0);
    Marks().clear();
    LogXr(LogLevelInfo, "Wrote %d scanned-out display images to %s.", written, directory.c_str());
    return written;
}

}  // namespace qarnix::openxr
