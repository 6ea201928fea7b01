// The instance's event queue, read by xrPollEvent in the order the events were raised.
#pragma once
#include <cstddef>
#include <deque>

#include <openxr/openxr.h>

namespace qarnix::openxr {

class EventQueue {
public:
    // Copies an event structure (at most sizeof(XrEventDataBuffer) bytes).
    template <typename Event>
    void Push(const Event& event) {
        static_assert(sizeof(Event) <= sizeof(XrEventDataBuffer), "an event fits the buffer");
        PushBytes(&event, sizeof event);
    }
    // XR_EVENT_UNAVAILABLE when empty.
    XrResult Pop(XrEventDataBuffer* out);
    // Drops the events that name a session (it is being destroyed).
    void ForgetSession(XrSession session);
    size_t Size() const { return events_.size(); }

private:
    void PushBytes(const void* event, size_t size);
    std::deque<XrEventDataBuffer> events_;
};

}  // namespace qarnix::openxr
