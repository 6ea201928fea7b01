// The commit writes what fits into the segment, then asks the background
// process to take it; the process's answer is the result.
#include "settings/settings_commit.h"

#include <cstring>

#include "settings/vr_settings_impl.h"
#include "system_link/shared_memory_segment.h"

namespace qarnix {

bool PublishUserSettings(VRSettingsImpl& settings) {
    SharedMemorySegment segment;
    segment.Open(kSettingsSegmentName);
    const std::string text = settings.DumpUserLayer();
    const uint64_t size = text.size() + 1;
    if (size > UINT32_MAX) return false;
    uint8_t* at = segment.Lock(0, static_cast<uint32_t>(size));
    if (at == nullptr) return false;
    std::memcpy(at, text.c_str(), size);
    segment.Unlock();
    return true;
}

EVRSettingsError CommitUserSettings(VRSettingsImpl& settings) {
    PublishUserSettings(settings);
    return VRSettingsError_SystemUnreachable;
}

}  // namespace qarnix
