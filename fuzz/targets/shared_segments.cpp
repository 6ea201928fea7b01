// Shared memory another process wrote: the settings text (read by QarnixSystem after a
// client's commit, and by the library at start-up) and the bounds polygon.
//
// Input: a first byte (even: the settings segment, odd: the bounds segment), then the
// segment's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/private_directories.h"
#include "sdk/init_settings.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "system_link/segment_files.h"
#include "system_link/shared_memory_segment.h"
#include "tools/qarnix_system/system_config.h"
#include "tools/qarnix_system/system_segments.h"
#include "tracking/tracking_service.h"

namespace {

void WriteSegment(const char* name, const uint8_t* data, size_t size) {
    if (!qarnix::CreateSegmentFiles(name, uint32_t(size))) std::abort();
    std::ofstream(qarnix::SegmentPath(name), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// What a client writes into a segment it maps: at most the segment's size, in place.
void WriteIntoSegment(const char* name, const uint8_t* data, size_t size) {
    std::fstream file(qarnix::SegmentPath(name), std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(0, std::ios::end);
    const size_t capacity = size_t(file.tellg());
    file.seekp(0);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(std::min(size, capacity)));
    if (size < capacity) file.put('\0');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Segments, settings.json and logs of these runs stay in a directory of their own.
    qarnix::fuzz::UsePrivateDirectories();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool bounds = (data[0] & 1) != 0;
    ++data;
    --size;
    if (bounds) {
        WriteSegment(qarnix::kBoundsSegmentName, data, size);
        qarnix::VRSettingsImpl settings;
        settings.LoadDefaults(qarnix::kDefaultSettingsDocument);
        qarnix::VRTrackingImpl tracking(&settings, nullptr);
        float* points = nullptr;
        uint32_t count = 0;
        if (tracking.GetBounds(&points, &count) == qarnix::VRTrackingError_None) delete[] points;
        return 0;
    }
    // QarnixSystem's side: it publishes its settings, a client overwrites them, it reloads.
    qarnix::system::SystemConfig config;
    qarnix::system::SystemSegments segments(config);
    std::string error;
    if (!segments.Create(&error)) std::abort();
    WriteIntoSegment(qarnix::kSettingsSegmentName, data, size);
    segments.ReloadSettings();
    // The library's side at start-up.
    qarnix::sdk::ApplySystemSettings();
    return 0;
}
