// EventQueue: a bounded first-in, first-out list of event buffers.
#include "openxr/event_queue.h"

#include <cstring>

namespace qarnix::openxr {

namespace {
// An application that never polls loses the oldest events rather than growing the queue
// without end; an XrEventDataEventsLost event tells it so.
constexpr size_t kQueueLimit = 256;
}  // namespace

void EventQueue::PushBytes(const void* event, size_t size) {
    XrEventDataBuffer buffer{};
    std::memcpy(&buffer, event, size);
    buffer.next = nullptr;
    if (events_.size() >= kQueueLimit) {
        events_.pop_front();
        XrEventDataEventsLost lost{XR_TYPE_EVENT_DATA_EVENTS_LOST};
        lost.lostEventCount = 1;
        if (!events_.empty() && events_.front().type == XR_TYPE_EVENT_DATA_EVENTS_LOST) {
            lost.lostEventCount += reinterpret_cast<const XrEventDataEventsLost&>(events_.front()).lostEventCount;
            events_.pop_front();
        }
        XrEventDataBuffer lostBuffer{};
        std::memcpy(&lostBuffer, &lost, sizeof lost);
        events_.push_front(lostBuffer);
    }
    events_.push_back(buffer);
}

XrResult EventQueue::Pop(XrEventDataBuffer* out) {
    if (events_.empty()) return XR_EVENT_UNAVAILABLE;
    *out = events_.front();
    events_.pop_front();
    return XR_SUCCESS;
}

void EventQueue::ForgetSession(XrSession session) {
    // These events carry their session right after the header, where the state change does.
    std::erase_if(events_, [session](const XrEventDataBuffer& e) {
        const bool namesSession = e.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED ||
                                  e.type == XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING ||
                                  e.type == XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
        return namesSession && reinterpret_cast<const XrEventDataSessionStateChanged&>(e).session == session;
    });
}

}  // namespace qarnix::openxr
