// Trackers files and Lighthouse serial files: the same text read both ways, as the
// tracking set-up reads them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qarnix/tracking_setup.h"
#include "tracking/tracking_config_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qarnix::RigidBodyMarker markers[qarnix::kMaxRigidBodyMarkers];
    uint32_t count = 0;
    qarnix::MarkersFromTrackersJson(text, markers, count);
    // A count above kMaxRigidBodyMarkers means more markers were reported than the array can hold,
    // so the run aborts.
    if (count > qarnix::kMaxRigidBodyMarkers) std::abort();
    // Each stored name must end within its kMarkerNameSize bytes.
    for (uint32_t i = 0; i < count; ++i)
        if (std::memchr(markers[i].name, '\0', qarnix::kMarkerNameSize) == nullptr) std::abort();
    char serial[qarnix::kLighthouseSerialSize];
    // The serial must be terminated only when parsing reports success.
    if (qarnix::SerialFromLighthouseJson(text.c_str(), serial) &&
        std::memchr(serial, '\0', sizeof serial) == nullptr)
        std::abort();
    float position[3];
    // The text is also read as marker options; the position is not checked.
    qarnix::ParseMarkerOptions(text, position);
    return 0;
}
