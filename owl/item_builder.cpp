// Item building for every received message.
#include "owl/item_builder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "owl/options.h"
#include "owl/payload.h"

namespace OWL {

// Called after a frame is queued and when the device opens or closes, so no members carry over
// into the next frame.
void ItemBuilder::resetFrame() {
    frame_.clear();
    frameId_ = 0;
    frameTime_ = -1;
}

void ItemBuilder::noteStreamingMode(const Header& h, const uint8_t* payload) {
    // Initialize and done texts carry option words: "streaming=3" sets mode 3, while a missing
    // word or "streaming=x" leaves the mode unchanged.
    if (h.type == TypeId::Text && (h.id == kInitializeId || h.id == kDoneId)) {
        auto value = FindOption(std::string_view(reinterpret_cast<const char*>(payload), h.size), "streaming");
        if (!value) return;
        auto list = ParseIntList(*value);
        if (!list.empty()) streamingMode_ = list.front();
    } else if (h.type == TypeId::Int && h.id == kStreamingId && h.size == sizeof(int32_t)) {
        int32_t mode = 0;
        std::memcpy(&mode, payload, sizeof(mode));
        streamingMode_ = mode;
    }
}

void ItemBuilder::build(const Header& h, const uint8_t* payload, std::deque<Item>& queue) {
    // Every message advances the latest time, even one dropped later as malformed or over the
    // frame limit.
    latestTime_ = std::max(latestTime_, h.time);
    noteStreamingMode(h, payload);

    // Id 0x0305 is member 5 of frame 3; kNoId lies above 255 but is excluded.
    if (h.id > kMaxStandaloneId && h.id != kNoId) {
        uint16_t frameId = uint16_t(h.id >> kFrameIdShift);
        // A new frame id or time discards the unfinished frame without emitting it.
        if (frameId != frameId_ || h.time != frameTime_) {
            frame_.clear();
            frameId_ = frameId;
            frameTime_ = h.time;
        }
        // A frame that never ends must not grow without bound.
        if (frame_.size() >= kMaxFrameMembers) return;
        Item member;
        member.type = h.type;
        member.id = uint16_t(h.id & kMemberIdMask);
        member.time = h.time;
        if (DecodePayload(h.type, payload, h.size, member.value)) frame_.push_back(std::move(member));
        return;
    }

    // Only an empty Frame message matching the frame being assembled closes it.
    if (h.type == TypeId::Frame && h.size == 0 && h.id == frameId_ && h.time == frameTime_) {
        Item frame;
        frame.type = TypeId::Frame;
        frame.id = frameId_;
        frame.time = frameTime_;
        frame.value = std::move(frame_);
        queue.push_back(std::move(frame));
        resetFrame();
        return;
    }

    Item item;
    item.type = h.type;
    item.id = h.id;
    item.time = h.time;
    // Any other message becomes a standalone item, or nothing when its payload is malformed.
    if (DecodePayload(h.type, payload, h.size, item.value)) queue.push_back(std::move(item));
}

}  // namespace OWL
