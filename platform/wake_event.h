// A wake-up flag one thread raises and another waits for, with a time-out; raising it
// takes no lock and allocates nothing (an eventfd).
#pragma once

#include <cstdint>

namespace qarnix::platform {

class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void Signal();
    // True when the event was raised (it is lowered again); false after timeoutMs
    // (negative: no time-out).
    bool Wait(int32_t timeoutMs);
    // For poll(): readable while raised.
    int Descriptor() const { return fd_; }
    void Clear();

private:
    int fd_;
};

}  // namespace qarnix::platform
