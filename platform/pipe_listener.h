// Server side of the message socket: listen, accept with peer credentials, one message each way.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qarnix::platform {

struct PeerCredentials {
    pid_t pid = -1;
    uid_t uid = uid_t(-1);
};

enum class ReceiveState { Complete, NotYet, Failed };

// One accepted connection; closes itself.
class PipeConnection {
public:
    explicit PipeConnection(int fd) : fd_(fd) {}
    ~PipeConnection();
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    bool Credentials(PeerCredentials* out) const;
    // Receives one message of exactly `size` bytes within `timeoutMs`.
    bool Receive(void* buffer, size_t size, uint32_t timeoutMs);
    // Without waiting: the message if one of exactly `size` bytes has arrived, NotYet if
    // nothing has, Failed for anything else (a short or long message, the peer gone).
    ReceiveState ReceiveReady(void* buffer, size_t size);
    bool Send(const void* buffer, size_t size);
    int Descriptor() const { return fd_; }  // for poll()

private:
    int fd_;
};

class PipeListener {
public:
    // Binds a SOCK_SEQPACKET socket at `path` (mode 0600), replacing a stale
    // socket file; null with a reason in `*error` on failure.
    static std::unique_ptr<PipeListener> Create(const std::string& path, std::string* error);
    ~PipeListener();  // closes and removes the socket file
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Waits for the next client; null once Stop() was called.
    std::unique_ptr<PipeConnection> Accept();
    // The next client already waiting, without blocking; null when there is none.
    std::unique_ptr<PipeConnection> AcceptReady();
    int Descriptor() const { return fd_; }  // readable while clients wait, for poll()
    // Makes a waiting and every later Accept() return null; safe from any thread.
    void Stop();
    const std::string& path() const { return path_; }

private:
    PipeListener(int fd, int wakeRead, int wakeWrite, std::string path);
    int fd_;
    int wakeRead_;
    int wakeWrite_;
    std::string path_;
};

}  // namespace qarnix::platform
