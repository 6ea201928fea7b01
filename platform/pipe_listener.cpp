// Listening message socket with a wake-up pipe, so a server can stop without signals.
#include "platform/pipe_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace qarnix::platform {

namespace {
constexpr int kBacklog = 128;
constexpr mode_t kSocketMode = 0600;
constexpr int64_t kNsPerMs = 1'000'000;
}  // namespace

PipeConnection::~PipeConnection() {
    if (fd_ >= 0) close(fd_);
}

bool PipeConnection::Credentials(PeerCredentials* out) const {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    out->pid = cred.pid;
    out->uid = cred.uid;
    return true;
}

bool PipeConnection::Receive(void* buffer, size_t size, uint32_t timeoutMs) {
    const int64_t deadline = CounterNow() + int64_t(timeoutMs) * kNsPerMs;
    for (;;) {
        int64_t left = (deadline - CounterNow() + kNsPerMs - 1) / kNsPerMs;
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        int n = poll(&p, 1, int(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        ssize_t received = recv(fd_, buffer, size, MSG_TRUNC | MSG_DONTWAIT);
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return received == ssize_t(size);
    }
}

ReceiveState PipeConnection::ReceiveReady(void* buffer, size_t size) {
    for (;;) {
        const ssize_t received = recv(fd_, buffer, size, MSG_TRUNC | MSG_DONTWAIT);
        if (received < 0 && errno == EINTR) continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReceiveState::NotYet;
        return received == ssize_t(size) ? ReceiveState::Complete : ReceiveState::Failed;
    }
}

bool PipeConnection::Send(const void* buffer, size_t size) {
    return send(fd_, buffer, size, MSG_NOSIGNAL) == ssize_t(size);
}

std::unique_ptr<PipeListener> PipeListener::Create(const std::string& path, std::string* error) {
    // Bound and listening under a temporary name first, then renamed into place:
    // a client that sees the socket file can connect at once.
    const std::string staging = path + ".new" + std::to_string(getpid());
    auto fail = [&](const std::string& what, int fd) -> std::unique_ptr<PipeListener> {
        if (error) *error = what + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        unlink(staging.c_str());
        return nullptr;
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (staging.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return fail(path, -1);
    }
    std::memcpy(address.sun_path, staging.c_str(), staging.size() + 1);

    // Non-blocking, so that accepting after poll() never waits for a client that gave up.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail("socket", -1);
    unlink(staging.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail(path, fd);
    // The directory is private already; the socket mode says so too.
    if (chmod(staging.c_str(), kSocketMode) != 0 || listen(fd, kBacklog) != 0) return fail(path, fd);
    // Replaces a socket file left by a process that died.
    if (rename(staging.c_str(), path.c_str()) != 0) return fail(path, fd);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        auto result = fail("pipe", fd);
        unlink(path.c_str());
        return result;
    }
    return std::unique_ptr<PipeListener>(new PipeListener(fd, wake[0], wake[1], path));
}

PipeListener::PipeListener(int fd, int wakeRead, int wakeWrite, std::string path)
    : fd_(fd), wakeRead_(wakeRead), wakeWrite_(wakeWrite), path_(std::move(path)) {}

PipeListener::~PipeListener() {
    unlink(path_.c_str());
    close(fd_);
    close(wakeRead_);
    close(wakeWrite_);
}

std::unique_ptr<PipeConnection> PipeListener::Accept() {
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        int n = poll(p, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        if (p[1].revents != 0) return nullptr;
        int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) return std::make_unique<PipeConnection>(client);
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE) {
            SleepMs(1);  // out of descriptors: let running connections finish
            continue;
        }
        return nullptr;
    }
}

std::unique_ptr<PipeConnection> PipeListener::AcceptReady() {
    for (;;) {
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) return std::make_unique<PipeConnection>(client);
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors: the client stays queued; pause so a caller's poll loop does not spin.
        if (errno == EMFILE || errno == ENFILE) SleepMs(1);
        return nullptr;
    }
}

void PipeListener::Stop() {
    char byte = 1;
    ssize_t written = write(wakeWrite_, &byte, 1);
    (void)written;  // a full pipe already wakes everyone
}

}  // namespace qarnix::platform
