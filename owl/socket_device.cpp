// The socket transport: connecting, reading messages from streams and datagrams,
// sending commands.
#include "owl/socket_device.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "owl/options.h"
#include "owl/protocol.h"

namespace OWL {
namespace {

constexpr long kDefaultConnectTimeoutUs = 3'000'000;
constexpr int kSocketBufferSize = 16 * 1024 * 1024;  // streaming at full rate must not drop data
constexpr size_t kMaxDatagram = 65536;
constexpr int kMaxPortIndex = 65535 - kBroadcastBasePort;
constexpr const char* kDefaultHost = "localhost";
constexpr const char* kInvalidChecksum = "invalid checksum!";
constexpr const char* kInvalidSize = "invalid size!";

constexpr int kPortAttempts = 16;

// The local address a connection to the server would leave from; any address when
// the route cannot be found (the connect then reports why).
sockaddr_in LocalAddressTowards(const sockaddr_in& server) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return local;
    socklen_t length = sizeof(local);
    sockaddr_in found{};
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&found), &length) == 0)
        local.sin_addr = found.sin_addr;
    ::close(probe);
    return local;
}

bool SetBuffers(basic_socket& s) {
    return s.setOption(SOL_SOCKET, SO_RCVBUF, kSocketBufferSize, "setsockopt(SO_RCVBUF)") &&
           s.setOption(SOL_SOCKET, SO_SNDBUF, kSocketBufferSize, "setsockopt(SO_SNDBUF)");
}

}  // namespace

void ParseDeviceName(const std::string& name, std::string& host, int& portIndex) {
    size_t colon = name.find(':');
    host = name.substr(0, colon);
    portIndex = 0;
    if (colon != std::string::npos) {
        auto n = ParseInt(std::string_view(name).substr(colon + 1));
        if (n) portIndex = int(*n);
    }
    if (host.empty()) host = kDefaultHost;
}

// Sized for the largest datagram up front; only stream messages beyond that grow it.
SocketDevice::SocketDevice() : recvBuffer_(kMaxDatagram) {
    // Only failures matter to the context; they arrive as the error text.
    for (basic_socket* s : {static_cast<basic_socket*>(&tcp_), static_cast<basic_socket*>(&udp_),
                            static_cast<basic_socket*>(&broadcast_)}) {
        s->verbose = false;
        s->out = &log_;
        s->err = &log_;
    }
}

SocketDevice::~SocketDevice() { close(); }

void SocketDevice::flushLog() {
    std::string text = log_.str();
    if (text.empty()) return;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    error = text;
    log_.str(std::string());
}

bool SocketDevice::isOpen() const { return tcp_.isOpen() && (tcp_.flags & basic_socket::kConnected); }

int SocketDevice::open(const std::string& name, const std::string& options) {
    if (isOpen()) return 1;
    std::string host;
    ParseDeviceName(name, host, port_);
    if (port_ < -kBasePort + 1 || port_ > kMaxPortIndex) {
        error = "error: invalid port index: " + std::to_string(port_);
        return -1;
    }
    long timeout = long(IntOption(options, "timeout", kDefaultConnectTimeoutUs));
    // What is left of an earlier connection belongs to it.
    broadcast_.close();
    // A connect left pending to another server is abandoned, never finished for this one.
    const bool samePending = tcp_.isOpen() && host == pendingHost_ && port_ == pendingPort_;
    if (!samePending) tcp_.close();
    pendingHost_ = host;
    pendingPort_ = port_;
    if (!samePending) udp_.close();
    const uint16_t serverPort = uint16_t(kBasePort + port_);
    if (!samePending && !reservePorts(host, serverPort)) {
        flushLog();
        return -1;
    }
    int rc = samePending ? tcp_.finishConnect(timeout) : tcp_.connect(host.c_str(), serverPort, timeout);
    if (rc < 1) {
        if (!tcp_.isOpen()) udp_.close();
        flushLog();
        return rc;
    }
    if (!udp_.setNonBlocking(true) || !SetBuffers(tcp_) || !tcp_.setNonBlocking(false)) {
        tcp_.close();
        udp_.close();
        flushLog();
        return -1;
    }
    tcp_.flags |= basic_socket::kConnected;
    latestTime = -1;
    builder_.resetLatestTime();
    builder_.resetFrame();
    flushLog();
    return 1;
}

// The server sends its datagrams to the port number of our end of the TCP connection,
// so both sockets need that number: the UDP socket takes a free port first and the TCP
// socket is bound to the same number before it connects. A number whose TCP side is
// taken is tried again with another.
bool SocketDevice::reservePorts(const std::string& host, uint16_t serverPort) {
    sockaddr_in server{};
    if (!tcp_.address(host.c_str(), serverPort, server)) return false;
    const std::string local = basic_socket::text(LocalAddressTowards(server));
    // Refused numbers stay held until the end, so that the next attempt gets another.
    std::vector<int> held;
    const auto release = [&held] {
        for (int fd : held) ::close(fd);
    };
    const std::string logBefore = log_.str();
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        if (!udp_.bind(local.c_str(), 0)) break;
        if (tcp_.bind(local.c_str(), ntohs(udp_.local.sin_port))) {
            release();
            // The refused binds of earlier attempts are no failure of this open.
            log_.str(logBefore);
            log_.seekp(0, std::ios_base::end);
            return true;
        }
        held.push_back(udp_.fd);
        udp_.fd = -1;
    }
    release();
    udp_.close();
    log_ << "error: no local port is free for both TCP and UDP\n";
    return false;
}

bool SocketDevice::close() {
    bool wasOpen = isOpen();
    received.clear();
    tcp_.close();
    udp_.close();
    broadcast_.close();
    builder_.resetFrame();
    flushLog();
    return wasOpen;
}

int SocketDevice::recv(long timeoutUs) {
    basic_socket* sockets[] = {&tcp_, &udp_, &broadcast_};
    pollfd fds[3];
    nfds_t count = 0;
    for (auto* s : sockets)
        if (s->isOpen()) fds[count++] = pollfd{s->fd, POLLIN, 0};
    if (!tcp_.isOpen()) {
        if (error.empty()) error = "error: Closed";
        return -1;
    }
    long wait = received.empty() ? timeoutUs : 0;
    int timeoutMs = wait <= 0 ? 0 : int((wait + 999) / 1000);
    int ready = ::poll(fds, count, timeoutMs);
    if (ready <= 0) return ready < 0 && errno == EINTR ? 0 : ready;

    int packets = 0;
    for (auto* s : sockets) {
        while (s->isOpen()) {
            int n = readPacket(*s);
            if (n <= 0) break;
            packets += n;
        }
    }
    flushLog();
    if (packets == 0) return tcp_.isOpen() ? 0 : -1;
    return packets;
}

void SocketDevice::logRecvError(const basic_socket& s, const char* what) {
    log_ << "error: recv(" << s.fd << "): " << what << "\n";
}

void SocketDevice::closeWithError(basic_socket& s, const char* what) {
    logRecvError(s, what);
    s.close();
}

int SocketDevice::closeClosedByPeer(basic_socket& s) {
    log_ << "Connection closed by foreign host (" << s.fd << ")\n";
    s.close();
    return -1;
}

int SocketDevice::readPacket(basic_socket& s) {
    return s.type == SOCK_STREAM ? readStream(s) : readDatagram(s);
}

int SocketDevice::readStream(basic_socket& s) {
    uint8_t raw[kHeaderSize];
    ssize_t n = s.peek(raw, kHeaderSize);
    if (n < 0) return -1;
    if (size_t(n) < kHeaderSize) {
        // A message cut short by the peer's close can never complete.
        if (n > 0 && s.peerClosed()) return closeClosedByPeer(s);
        return 0;
    }
    if (!HeaderChecksumValid(raw)) {
        closeWithError(s, kInvalidChecksum);
        return -1;
    }
    Header h = ReadHeader(raw);
    if (h.size > kMaxPayloadSize) {
        closeWithError(s, kInvalidSize);
        return -1;
    }
    long available = s.readable();
    if (available < 0 || size_t(available) < kHeaderSize + h.size) {
        if (s.peerClosed()) return closeClosedByPeer(s);
        return 0;
    }
    // The whole message is waiting: header and payload come in one call.
    const size_t total = kHeaderSize + h.size;
    if (recvBuffer_.size() < total) recvBuffer_.resize(total);
    if (s.recv(recvBuffer_.data(), total) != ssize_t(total)) {
        closeWithError(s, kInvalidSize);
        return -1;
    }
    builder_.build(h, recvBuffer_.data() + kHeaderSize, received);
    applyStreamingMode();
    return 1;
}

int SocketDevice::readDatagram(basic_socket& s) {
    ssize_t n = s.recv(recvBuffer_.data(), kMaxDatagram);
    if (n <= 0) return n < 0 ? -1 : 0;
    // Datagrams are taken only from the server this device is connected to.
    if (s.from.sin_addr.s_addr != tcp_.remote.sin_addr.s_addr) return 1;
    const uint8_t* data = recvBuffer_.data();
    size_t length = size_t(n);
    if (length < kHeaderSize) {
        logRecvError(s, kInvalidSize);
        return 1;
    }
    if (!HeaderChecksumValid(data)) {
        closeWithError(s, kInvalidChecksum);
        return -1;
    }
    // Several messages may follow each other; no size is trusted beyond the datagram.
    size_t offset = 0;
    while (length - offset >= kHeaderSize) {
        const uint8_t* raw = data + offset;
        if (offset > 0 && !HeaderChecksumValid(raw)) {
            logRecvError(s, kInvalidChecksum);
            break;
        }
        Header h = ReadHeader(raw);
        if (h.size > length - offset - kHeaderSize) {
            logRecvError(s, kInvalidSize);
            break;
        }
        builder_.build(h, raw + kHeaderSize, received);
        applyStreamingMode();
        offset += kHeaderSize + h.size;
    }
    return 1;
}

void SocketDevice::applyStreamingMode() {
    auto mode = builder_.takeStreamingMode();
    latestTime = builder_.latestTime();
    if (!mode) return;
    if (*mode != kStreamingBroadcast) {
        broadcast_.close();
        return;
    }
    if (broadcast_.isOpen()) return;
    if (!broadcast_.bind(nullptr, uint16_t(kBroadcastBasePort + port_)) || !broadcast_.setNonBlocking(true) ||
        !broadcast_.setOption(SOL_SOCKET, SO_BROADCAST, 1, "setsockopt(SO_BROADCAST)") || !SetBuffers(broadcast_))
        broadcast_.close();
}

int SocketDevice::send(uint8_t type, uint16_t id, int64_t /*time*/, const void* data, uint32_t size) {
    if (!tcp_.isOpen() || id == kNoId) return -1;
    sendBuffer_.clear();
    // The client always sends time 0: only the server's clock matters.
    AppendMessage(sendBuffer_, id, type, 0, data, size);
    size_t sent = 0;
    while (sent < sendBuffer_.size()) {
        ssize_t n = tcp_.send(sendBuffer_.data() + sent, sendBuffer_.size() - sent);
        if (n <= 0) {
            if (n == 0) log_ << "error: sendto (" << tcp_.fd << "): incomplete send\n";
            flushLog();
            return -1;
        }
        sent += size_t(n);
    }
    return int(sent);
}

}  // namespace OWL
