// Client side of the message socket: connect, send one message, read one reply, close.
#include "platform/pipe_transaction.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/clock.h"

namespace qarnix::platform {

namespace {

// Deadlines are kept in CounterNow() units; the conversions below treat those units as
// nanoseconds, so one millisecond is this many counter ticks.
constexpr int64_t kNsPerMs = 1'000'000;
// Back-off while the server's accept queue is full.
constexpr uint32_t kBusyRetryMs = 1;

// Owns the descriptor so that every early return in PipeTransaction closes it; a negative
// descriptor from a failed socket() is never closed.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Rounds up so poll() never gets 0 while time is still left: 1'500'000 ticks left gives (1'500'000
// + 999'999) / 1'000'000 = 2 ms. It returns 0 only once the deadline has passed.
int RemainingMs(int64_t deadline) {
    int64_t left = deadline - CounterNow();
    if (left <= 0) return 0;
    return int((left + kNsPerMs - 1) / kNsPerMs);
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, int64_t deadline, uint32_t* error) {
    // A poll() time-out (n == 0) and EINTR both go round again; the next RemainingMs then returns
    // 0 and the time-out is reported.
    for (;;) {
        int left = RemainingMs(deadline);
        if (left == 0) {
            *error = PipeError_Timeout;
            return false;
        }
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, left);
        // Any returned event counts, POLLERR and POLLHUP included, so such errors show up at the
        // following send or recv.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) {
            *error = PipeError_Failure;
            return false;
        }
    }
}

// The socket is non-blocking, so a full accept queue fails at once with EAGAIN instead of blocking
// past the deadline.
bool Connect(int fd, const sockaddr_un& address, int64_t deadline, uint32_t* error) {
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
        switch (errno) {
            case EINTR:
                continue;
            // ECONNREFUSED means a socket file is there but nobody listens, for example one left
            // by a dead server; it is reported like a missing file.
            case ENOENT:
            case ECONNREFUSED:
            case ENOTDIR:
                *error = PipeError_FileNotFound;
                return false;
            case EAGAIN:  // accept queue full: all instances busy
                if (RemainingMs(deadline) == 0) {
                    *error = PipeError_Timeout;
                    return false;
                }
                SleepMs(kBusyRetryMs);
                continue;
            default:
                *error = PipeError_Failure;
                return false;
        }
    }
}

}  // namespace

bool PipeTransaction(const char* socketPath, const void* request, size_t requestSize, void* reply, size_t replySize,
                     uint32_t timeoutMs, uint32_t* error) {
    // Lets callers pass a null error pointer; every path below can write *error without a check.
    uint32_t scratch = 0;
    if (error == nullptr) error = &scratch;
    *error = PipeError_None;
    // One deadline covers connecting, sending and the reply together, not each step separately.
    const int64_t deadline = CounterNow() + int64_t(timeoutMs) * kNsPerMs;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The test uses >= because sun_path must also hold the terminator.
    if (socketPath == nullptr || std::strlen(socketPath) >= sizeof address.sun_path) {
        *error = PipeError_NameTooLong;
        return false;
    }
    std::strcpy(address.sun_path, socketPath);

    Socket socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd() < 0) {
        *error = PipeError_Failure;
        return false;
    }
    if (!Connect(socket.fd(), address, deadline, error)) return false;

    // The socket is non-blocking, so it waits for room before the single send.
    if (!WaitFor(socket.fd(), POLLOUT, deadline, error)) return false;
    ssize_t sent = send(socket.fd(), request, requestSize, MSG_NOSIGNAL);
    // A SOCK_SEQPACKET send sends the whole message or fails; any other count is treated as
    // failure.
    if (sent != ssize_t(requestSize)) {
        *error = (sent < 0 && errno == EPIPE) ? PipeError_BrokenPipe : PipeError_Failure;
        return false;
    }

    // One spare byte tells an over-long reply from an exact one.
    std::vector<unsigned char> buffer(replySize + 1);
    for (;;) {
        if (!WaitFor(socket.fd(), POLLIN, deadline, error)) return false;
        // MSG_TRUNC makes recv return the message's full length even when it is longer than the
        // buffer, so the size check below also catches replies longer than the spare byte.
        ssize_t received = recv(socket.fd(), buffer.data(), buffer.size(), MSG_TRUNC);
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (received < 0) {
            *error = errno == ECONNRESET ? PipeError_BrokenPipe : PipeError_Failure;
            return false;
        }
        // Zero means the server closed the connection in order without sending a reply.
        if (received == 0) {
            *error = PipeError_BrokenPipe;
            return false;
        }
        if (size_t(received) != replySize) {
            *error = PipeError_BadLength;
            return false;
        }
        // `reply` is written only here, after the length check has passed.
        std::memcpy(reply, buffer.data(), replySize);
        return true;
    }
}

}  // namespace qarnix::platform
