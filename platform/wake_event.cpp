// WakeEvent on an eventfd: Signal adds to its counter, Wait polls and reads it back to zero.
#include "platform/wake_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace qarnix::platform {

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
    if (fd_ >= 0) close(fd_);
}

void WakeEvent::Signal() {
    const uint64_t one = 1;
    ssize_t written = write(fd_, &one, sizeof one);
    (void)written;  // a full counter is raised already
}

void WakeEvent::Clear() {
    uint64_t count = 0;
    ssize_t read = ::read(fd_, &count, sizeof count);
    (void)read;  // EAGAIN: it was not raised
}

bool WakeEvent::Wait(int32_t timeoutMs) {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int n = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Clear();
        return true;
    }
}

}  // namespace qarnix::platform
