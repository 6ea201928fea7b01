// Thin wrappers over BSD sockets for the OWL transport and discovery: IPv4 only,
// failures written to the socket's error stream and reported by result, never fatal.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace OWL {

class basic_socket {
public:
    enum : uint32_t { kConnected = 2 };  // flags bit the transport uses
    enum WaitMask : int { kRead = 1, kWrite = 2, kError = 4 };

    basic_socket(int type);
    virtual ~basic_socket();
    basic_socket(const basic_socket&) = delete;
    basic_socket& operator=(const basic_socket&) = delete;

    // Creates the descriptor with its options; false (and closed) on failure.
    bool open();
    // Resolves host (null: the broadcast address) into an IPv4 address.
    bool address(const char* host, uint16_t port, sockaddr_in& out);
    bool bind(const char* host, uint16_t port);
    bool listen(uint16_t port);
    // 1 connected, 0 still pending (zero timeout), -1 failed. A non-zero timeout that
    // expires leaves the socket open and pending.
    int connect(const char* host, uint16_t port, long timeoutUs);
    // Finishes a pending connect: same results as connect.
    int finishConnect(long timeoutUs);
    // >0 when one of the masked conditions holds, 0 when the wait expired, -1 on failure.
    int wait(int mask, long timeoutUs);
    bool setNonBlocking(bool enabled);
    bool setOption(int level, int name, int value, const char* label);
    // Bytes readable now (FIONREAD), -1 on failure.
    long readable();
    // True when the peer has shut its side: no further bytes will come.
    bool peerClosed();

    virtual ssize_t peek(void* buffer, size_t length);
    virtual ssize_t send(const void* buffer, size_t length);
    virtual ssize_t recv(void* buffer, size_t length);
    virtual void reset() { flags = 0; }
    void close();

    bool isOpen() const { return fd >= 0; }
    // Dotted address and port of the local side (after bind or connect).
    bool updateLocal();
    static std::string text(const sockaddr_in& a);

    int domain = AF_INET;
    int type;
    int protocol = 0;
    int fd = -1;
    uint32_t flags = 0;
    int sendFlags = 0;
    int recvFlags = 0;
    sockaddr_in local{};
    sockaddr_in remote{};
    sockaddr_in from{};
    bool verbose = true;
    std::ostream* out;
    std::ostream* err;

protected:
    void fail(const std::string& what);  // "what: system message" to the error stream
};

class tcp_socket : public basic_socket {
public:
    tcp_socket();
};

class udp_socket : public basic_socket {
public:
    udp_socket();
};

std::string SystemMessage(int code);

}  // namespace OWL
