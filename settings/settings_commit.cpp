// The commit writes what fits into the segment, then asks the background
// process to take it; the process's answer is the result.
#include "settings/settings_commit.h"

#include <cstring>
#include <string>

#include "settings/vr_settings_impl.h"
#include "system_link/call_system_pipe.h"
#include "system_link/reply_check.h"
#include "system_link/shared_memory_segment.h"

namespace qarnix {

bool PublishUserSettings(VRSettingsImpl& settings) {
    SharedMemorySegment segment;
    segment.Open(kSettingsSegmentName);
    // One dump, copied with the size it has: a second dump could be longer than
    // the room locked for the first if another thread changed a setting between.
    const std::string text = settings.DumpUserLayer();
    const uint64_t size = uint64_t(text.size()) + 1;  // with its terminator
    if (size > UINT32_MAX) return false;
    uint8_t* at = segment.Lock(0, static_cast<uint32_t>(size));
    if (at == nullptr) return false;
    std::memcpy(at, text.c_str(), size);
    segment.Unlock();
    return true;
}

EVRSettingsError CommitUserSettings(VRSettingsImpl& settings) {
    // A text that does not fit is reported by the segment; the background
    // process is told all the same.
    PublishUserSettings(settings);

    SystemMessage request = MakeRequest(MsgSettingsChanged, kNoClientId);
    WritePayload<uint32_t>(request, 0);
    SystemMessage reply;
    if (!CallSystemPipe(request, reply)) return VRSettingsError_SystemUnreachable;
    if (CheckReply(reply, MsgSettingsChanged) != ReplyCheck::Accepted) return VRSettingsError_None;
    return static_cast<EVRSettingsError>(ReadPayload<uint32_t>(reply));
}

}  // namespace qarnix
