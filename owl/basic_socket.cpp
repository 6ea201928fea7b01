// Socket wrappers. Set-up failures fail the operation; a library never ends its host.
#include "owl/basic_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace OWL {

std::string SystemMessage(int code) {
    char buffer[256];
    // This is the GNU strerror_r, which returns the message, possibly a static string rather than
    // buffer; the std::string copies it before buffer goes out of scope.
    return strerror_r(code, buffer, sizeof(buffer));
}

basic_socket::basic_socket(int t) : type(t), out(&std::cout), err(&std::cerr) {
    // A peer that closed must not raise SIGPIPE in the host process.
    sendFlags = MSG_NOSIGNAL;
}

basic_socket::~basic_socket() { close(); }

tcp_socket::tcp_socket() : basic_socket(SOCK_STREAM) {}
udp_socket::udp_socket() : basic_socket(SOCK_DGRAM) {}

// errno is read here, so fail must come right after the failing call, before anything else can
// change errno.
void basic_socket::fail(const std::string& what) { *err << what << ": " << SystemMessage(errno) << "\n"; }

std::string basic_socket::text(const sockaddr_in& a) {
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, buffer, sizeof(buffer));
    return buffer;
}

bool basic_socket::open() {
    // An open socket is kept, so bind and connect can call open on a socket already made.
    if (fd >= 0) return true;
    if (domain != AF_INET) {
        *err << "set_addr: unsupported domain\n";
        return false;
    }
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs the host executes.
    fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        fail("socket");
        return false;
    }
    // SO_REUSEADDR lets a restarted listener bind a port whose old connections are still in
    // TIME_WAIT; TCP_NODELAY below sends small writes without Nagle's delay.
    if (!setOption(SOL_SOCKET, SO_REUSEADDR, 1, "setsockopt(SO_REUSEADDR)")) return false;
    if (type == SOCK_STREAM && !setOption(IPPROTO_TCP, TCP_NODELAY, 1, "setsockopt(TCP_NODELAY)")) return false;
    if (verbose) *out << "new socket (" << fd << ")\n";
    return true;
}

bool basic_socket::setOption(int level, int name, int value, const char* label) {
    if (::setsockopt(fd, level, name, &value, sizeof(value)) == 0) return true;
    fail(label);
    // The socket is closed on failure, so callers only need to return false.
    close();
    return false;
}

bool basic_socket::address(const char* host, uint16_t port, sockaddr_in& a) {
    a = sockaddr_in{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (!host) {
        // A null host gives the broadcast address, for datagrams sent to every host on the local
        // network.
        a.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = domain;
    hints.ai_socktype = type;
    hints.ai_protocol = protocol;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* result = nullptr;
    int rc = ::getaddrinfo(host, nullptr, &hints, &result);
    if (rc == EAI_NONAME || rc == EAI_ADDRFAMILY) {
        // Without a configured non-loopback address (an isolated host), AI_ADDRCONFIG
        // hides even the loopback; the lookup is then repeated without it.
        hints.ai_flags = 0;
        rc = ::getaddrinfo(host, nullptr, &hints, &result);
    }
    if (rc != 0 || !result) {
        *err << "error: " << host << ": " << gai_strerror(rc) << "\n";
        return false;
    }
    // Only the first address found is used; the result list is freed once it is copied.
    a.sin_addr = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);
    return true;
}

bool basic_socket::updateLocal() {
    socklen_t len = sizeof(local);
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0;
}

bool basic_socket::bind(const char* host, uint16_t port) {
    if (!open()) return false;
    // An empty host binds like a null one, to every local address.
    if (host && *host) {
        if (!address(host, port, local)) {
            close();
            return false;
        }
    } else {
        local = sockaddr_in{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        fail("bind");
        close();
        return false;
    }
    // Reads back the address the kernel chose, such as the port picked for port 0.
    updateLocal();
    if (verbose) *out << "bind (" << fd << "): " << text(local) << ":" << ntohs(local.sin_port) << "\n";
    return true;
}

bool basic_socket::listen(uint16_t port) {
    if (!bind(nullptr, port)) return false;
    constexpr int kBacklog = 5;
    // A datagram socket is ready once bound; only streams listen.
    if (type == SOCK_STREAM && ::listen(fd, kBacklog) != 0) {
        fail("listen");
        close();
        return false;
    }
    if (verbose) *out << "listen (" << fd << "): " << text(local) << "\n";
    return true;
}

int basic_socket::connect(const char* host, uint16_t port, long timeoutUs) {
    if (!open()) return -1;
    if (!address(host, port, remote)) {
        close();
        return -1;
    }
    // Non-blocking, connect returns at once with EINPROGRESS and finishConnect bounds the wait
    // with poll.
    if (!setNonBlocking(true)) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0 && errno != EINPROGRESS) {
        fail(std::string("error: connect to ") + host);
        close();
        return -1;
    }
    return finishConnect(timeoutUs);
}

int basic_socket::finishConnect(long timeoutUs) {
    int ready = wait(kWrite, timeoutUs);
    if (ready < 0) return -1;
    if (ready == 0) {
        // A zero timeout only polls: 0 leaves the socket open with the connection still in
        // progress.
        if (timeoutUs == 0) return 0;
        errno = ETIMEDOUT;
        fail("error: connect to " + text(remote));
        return -1;
    }
    int soError = 0;
    socklen_t len = sizeof(soError);
    // Becoming writable ends the attempt either way; SO_ERROR tells whether it succeeded, and a
    // failing getsockopt counts with its own errno.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
    if (soError != 0) {
        errno = soError;
        fail("error: connect to " + text(remote));
        close();
        return -1;
    }
    updateLocal();
    if (verbose)
        *out << "connect (" << fd << "): " << text(local) << ":" << ntohs(local.sin_port) << " to " << text(remote)
             << ":" << ntohs(remote.sin_port) << "\n";
    return 1;
}

int basic_socket::wait(int mask, long timeoutUs) {
    if (fd < 0) return -1;
    pollfd p{fd, 0, 0};
    if (mask & kRead) p.events |= POLLIN;
    if (mask & kWrite) p.events |= POLLOUT;
    if (mask & kError) p.events |= POLLPRI;
    // Round up so that a wait of a few microseconds still waits.
    int timeoutMs = timeoutUs <= 0 ? 0 : int((timeoutUs + 999) / 1000);
    int rc = ::poll(&p, 1, timeoutMs);
    if (rc < 0) {
        // An interrupted wait counts as nothing ready, like a timeout, and keeps the socket open.
        if (errno == EINTR) return 0;
        fail("select");
        if (verbose) *out << "close socket (" << fd << ")\n";
        close();
        return -1;
    }
    return rc;
}

bool basic_socket::setNonBlocking(bool enabled) {
    int fl = ::fcntl(fd, F_GETFL, 0);
    if (fl < 0 || ::fcntl(fd, F_SETFL, enabled ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK)) != 0) {
        fail("ioctlsocket");
        close();
        return false;
    }
    return true;
}

long basic_socket::readable() {
    int n = 0;
    // FIONREAD gives the bytes waiting to be read; -1 when the ioctl fails.
    if (::ioctl(fd, FIONREAD, &n) != 0) return -1;
    return n;
}

bool basic_socket::peerClosed() {
    // POLLRDHUP reports that the peer shut its side down; the zero timeout makes this a check that
    // never waits.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

ssize_t basic_socket::peek(void* buffer, size_t length) {
    int saved = recvFlags;
    // MSG_PEEK is added for one recv only, so peek gets recv's handling of closes and errors while
    // leaving the data queued.
    recvFlags |= MSG_PEEK;
    ssize_t n = recv(buffer, length);
    recvFlags = saved;
    return n;
}

ssize_t basic_socket::send(const void* buffer, size_t length) {
    if (fd < 0) return -1;
    // Datagrams go to remote, the address resolved by connect; streams use their connected peer.
    ssize_t n = type == SOCK_STREAM
                    ? ::send(fd, buffer, length, sendFlags)
                    : ::sendto(fd, buffer, length, sendFlags, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote));
    if (n >= 0) return n;
    // A full send buffer on a non-blocking socket reports 0 bytes sent and keeps the socket open.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    fail("error: sendto (" + std::to_string(fd) + ")");
    close();
    return -1;
}

ssize_t basic_socket::recv(void* buffer, size_t length) {
    if (fd < 0) return -1;
    socklen_t len = sizeof(from);
    // Never block here: the transport only reads what select reported readable.
    ssize_t n = ::recvfrom(fd, buffer, length, recvFlags | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0) return n;
    // On a stream 0 bytes means the peer closed its side in order.
    if (n == 0) {
        if (type != SOCK_STREAM) return 0;  // an empty datagram
        *err << "Connection closed by foreign host (" << fd << ")\n";
        close();
        return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    fail("error: recv (" + std::to_string(fd) + ")");
    close();
    return -1;
}

void basic_socket::close() {
    if (fd < 0) return;
    if (verbose) *out << "close socket (" << fd << ")\n";
    ::close(fd);
    // fd is -1 before reset runs, and a second close returns at once.
    fd = -1;
    reset();
}

}  // namespace OWL
