// OWL server simulator: accepts clients on TCP 8000 + N, answers the handshakes and
// commands, streams frames by UDP, TCP or broadcast, answers discovery on UDP 8998.
#include "tools/owl_server_sim/owl_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <locale>
#include <sstream>

#include "owl/options.h"
#include "owl/payload.h"
#include "owl/protocol.h"
#include "tools/owl_server_sim/messages.h"

namespace qarnix::owlsim {
namespace {

// Length of the kernel's queue of pending TCP connections.
constexpr int kBacklog = 8;
// Size of the stack buffer each ReadClient call receives into.
constexpr size_t kReadChunk = 65536;
constexpr size_t kMaxDatagram = 65536;
// Poll timeout while not streaming, so Run rechecks its state at least this often.
constexpr int kIdlePollMs = 50;
// Hardware ids of the default camera devices: "cam" in the top bytes, camera id + 1 below.
constexpr uint64_t kCameraHwBase = 0x63616d0000000000ull;

// Must be called right after the failing call, before anything else can change errno.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// An empty host binds to every interface, as needed for broadcast reception.
sockaddr_in Address(const std::string& host, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (host.empty())
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    else
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    return a;
}

// SO_REUSEADDR lets a restarted simulator bind the same port while old connections linger. On
// failure the socket is closed, error is set and -1 is returned.
int BoundSocket(int type, const sockaddr_in& a, std::string& error) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = Errno("socket");
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
        error = Errno("bind");
        ::close(fd);
        return -1;
    }
    return fd;
}

// The classic locale keeps '.' as the decimal point in the texts, for example "960.5", whatever
// the global locale is.
std::string FloatText(float v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

}  // namespace

// inputs_, frequency_ and autoStream_ are initialised from config_ after it has been moved in,
// which requires config_ to be declared before them.
OwlServer::OwlServer(ServerConfig config)
    : config_(std::move(config)),
      inputs_(config_.script.inputs),
      frequency_(config_.script.frequency),
      autoStream_(config_.autoStream) {}

// Stop joins the thread only once and sets closed descriptors to -1, so calling it here after an
// explicit Stop does no more work.
OwlServer::~OwlServer() { Stop(); }

// Opens, in order, the TCP listener on 8000 + N, a UDP sending socket, the optional discovery
// socket and the wake eventfd, and only then starts Run. The port check also covers the broadcast
// port for the same index. Any failure calls Stop to close what was already opened.
bool OwlServer::Start(std::string& error) {
    int port = OWL::kBasePort + config_.portIndex;
    if (port <= 0 || port > 65535 || OWL::kBroadcastBasePort + config_.portIndex > 65535) {
        error = "invalid port index " + std::to_string(config_.portIndex);
        return false;
    }
    listenFd_ = BoundSocket(SOCK_STREAM, Address(config_.bindAddress, uint16_t(port)), error);
    if (listenFd_ < 0) return false;
    if (::listen(listenFd_, kBacklog) != 0) {
        error = Errno("listen");
        Stop();
        return false;
    }
    // Port 0 lets the kernel choose; this socket only sends UDP frames and broadcasts.
    udpFd_ = BoundSocket(SOCK_DGRAM, Address(config_.bindAddress, 0), error);
    if (udpFd_ < 0) {
        Stop();
        return false;
    }
    int one = 1;
    ::setsockopt(udpFd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
    if (config_.discovery) {
        // Discovery requests are broadcasts: only a wildcard bind receives them.
        discoveryFd_ = BoundSocket(SOCK_DGRAM, Address("", OWL::kScanPort), error);
        if (discoveryFd_ < 0) {
            Stop();
            return false;
        }
    }
    // Stop writes to this eventfd to wake Run out of ppoll.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // start_ is set before the thread starts, so frame times and device timestamps count from
    // Start.
    start_ = std::chrono::steady_clock::now();
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// The exchange lets exactly one caller wake and join the thread. Descriptors are closed only after
// the join, so Run cannot be polling them.
void OwlServer::Stop() {
    if (running_.exchange(false)) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof(one));
        thread_.join();
    }
    std::lock_guard lock(mu_);
    for (auto& c : clients_) ::close(c->fd);
    clients_.clear();
    for (int* fd : {&listenFd_, &udpFd_, &discoveryFd_, &wakeFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

int64_t OwlServer::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

// Each pass rebuilds the poll set under the lock, because clients come and go. It waits up to
// kIdlePollMs when idle, or until the next frame time when streaming (0 if that time has passed),
// then handles ready sockets and streams a frame once due.
void OwlServer::Run() {
    using Clock = std::chrono::steady_clock;
    auto nextFrame = Clock::now();
    while (running_) {
        std::vector<pollfd> fds;
        std::vector<int> clientFds;
        {
            std::lock_guard lock(mu_);
            fds.push_back({wakeFd_, POLLIN, 0});
            fds.push_back({listenFd_, POLLIN, 0});
            if (discoveryFd_ >= 0) fds.push_back({discoveryFd_, POLLIN, 0});
            for (auto& c : clients_) fds.push_back({c->fd, POLLIN, 0});
        }
        int waitMs = kIdlePollMs;
        bool streaming = false;
        {
            std::lock_guard lock(mu_);
            streaming = autoStream_ && frequency_ > 0;
        }
        timespec timeout{0, long(waitMs) * 1'000'000};
        if (streaming) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(nextFrame - Clock::now()).count();
            if (left < 0) left = 0;
            timeout = timespec{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
        }
        int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        // Rechecked after waking, so Stop's eventfd write ends the loop without handling more
        // events.
        if (!running_) break;
        if (ready > 0) {
            std::lock_guard lock(mu_);
            for (auto& p : fds) {
                // Hang-up and error are handled like readable data, so ReadClient sees the failed
                // recv and closes the client.
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                if (p.fd == listenFd_) {
                    Accept();
                } else if (p.fd == discoveryFd_) {
                    AnswerDiscovery();
                } else if (p.fd != wakeFd_) {
                    // Clients are found by descriptor; one closed earlier in this pass has fd -1
                    // and no longer matches.
                    for (auto& c : clients_)
                        if (c->fd == p.fd) ReadClient(*c);
                }
            }
            // Closed clients are removed only after the loop, so the vector does not change while
            // it is iterated.
            DropClosed();
        }
        if (streaming && Clock::now() >= nextFrame) {
            std::lock_guard lock(mu_);
            StreamFrame();
            DropClosed();
            // At 960 Hz the step is 1e9 / 960 = 1041666 ns. A frequency changed by a client takes
            // effect from the next step.
            nextFrame += std::chrono::nanoseconds(int64_t(1e9 / frequency_));
            // After a stall, resume at the current time rather than bursting.
            if (nextFrame < Clock::now()) nextFrame = Clock::now();
        }
    }
}

// A nameTable in the config replaces the default name table.
std::vector<uint8_t> OwlServer::TableMessages() const {
    std::vector<uint8_t> out;
    AppendText(out, kInternal, TypeTableText());
    AppendText(out, kInternal, config_.nameTable.empty() ? NameTableText() : config_.nameTable);
    return out;
}

// maxfrequency reports the script's rate, while frequency reports the current, possibly
// client-changed, rate.
std::vector<uint8_t> OwlServer::HelloMessages() const {
    std::vector<uint8_t> out = TableMessages();
    AppendText(out, kDone, "opened=1 streaming=0 maxfrequency=" + FloatText(config_.script.frequency) +
                               " frequency=" + FloatText(frequency_) + " profiles=default defaultprofile=default");
    return out;
}

// TCP_NODELAY keeps small replies from being held back. In silent-open mode only the tables are
// sent, without the done message. A client whose greeting failed is still added with fd -1 and is
// removed by the next DropClosed.
void OwlServer::Accept() {
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->peer = peer;
    SendAll(*c, silentOpen_ ? TableMessages() : HelloMessages());
    clients_.push_back(std::move(c));
}

// Blocks until every byte is sent, retrying on EINTR. Any other error, or a zero-length send,
// closes the client and marks fd -1. MSG_NOSIGNAL makes a vanished peer return an error instead of
// raising SIGPIPE. Returns whether the client is still open.
bool OwlServer::SendAll(Client& c, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (c.fd >= 0 && sent < bytes.size()) {
        ssize_t n = ::send(c.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            ::close(c.fd);
            c.fd = -1;
            return false;
        }
        sent += size_t(n);
    }
    return c.fd >= 0;
}

// Removes every client whose fd is -1; callers hold mu_.
void OwlServer::DropClosed() {
    std::erase_if(clients_, [](const std::unique_ptr<Client>& c) { return c->fd < 0; });
}

// Appends received bytes to the client's buffer, then handles each complete message in it. A bad
// header checksum or a payload over kMaxPayloadSize closes the client.
void OwlServer::ReadClient(Client& c) {
    uint8_t chunk[kReadChunk];
    ssize_t n = ::recv(c.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(c.fd);
        c.fd = -1;
        return;
    }
    if (n < 0) return;
    c.in.insert(c.in.end(), chunk, chunk + n);
    size_t at = 0;
    while (c.fd >= 0 && c.in.size() - at >= OWL::kHeaderSize) {
        const uint8_t* raw = c.in.data() + at;
        if (!OWL::HeaderChecksumValid(raw)) {
            ::close(c.fd);
            c.fd = -1;
            return;
        }
        OWL::Header h = OWL::ReadHeader(raw);
        if (h.size > OWL::kMaxPayloadSize) {
            ::close(c.fd);
            c.fd = -1;
            return;
        }
        // An incomplete payload stops parsing and stays in the buffer for the next read.
        if (c.in.size() - at < OWL::kHeaderSize + h.size) break;
        Handle(c, h.id, h.type, raw + OWL::kHeaderSize, h.size);
        at += OWL::kHeaderSize + h.size;
    }
    // Drops only the bytes of messages that were handled.
    c.in.erase(c.in.begin(), c.in.begin() + long(std::min(at, c.in.size())));
}

// Records every message in commands_, naming unknown ids "id N". Text payloads are kept as text,
// and float payloads only when their size is a multiple of 4. Then it dispatches on the id.
void OwlServer::Handle(Client& c, uint16_t id, uint8_t type, const uint8_t* payload, uint32_t size) {
    static const std::map<uint16_t, std::string> kCommandNames = {
        {kInternal, "internal"},         {kInitialize, "initialize"},       {kDone, "done"},
        {kFrequency, "frequency"},       {kCreateTracker, "createtracker"}, {kDestroyTracker, "destroytracker"},
        {kAssignMarker, "assignmarker"}, {kFilter, "filter"},               {kOptions, "options"}};
    auto it = kCommandNames.find(id);
    ReceivedCommand cmd;
    cmd.name = it == kCommandNames.end() ? "id " + std::to_string(id) : it->second;
    if (type == OWL::TypeId::Text) cmd.text.assign(reinterpret_cast<const char*>(payload), size);
    if (type == OWL::TypeId::Float && size % sizeof(float) == 0) {
        cmd.floats.resize(size / sizeof(float));
        std::memcpy(cmd.floats.data(), payload, size);
    }
    commands_.push_back(cmd);

    if (id == kInitialize) {
        HandleInitialize(c, cmd.text);
    } else if (id == kDone) {
        HandleDone(c);
    } else if (id == kFrequency && !cmd.floats.empty()) {
        // The new rate sets the streaming period, and the accepted value is echoed back; for
        // example, 120 Hz gives about 8.33 ms per frame.
        frequency_ = cmd.floats.front();
        std::vector<uint8_t> out;
        AppendMessage(out, kFrequency, OWL::TypeId::Float, -1, &frequency_, sizeof(frequency_));
        SendAll(c, out);
    } else if (id == kCreateTracker || id == kDestroyTracker || id == kAssignMarker) {
        HandleTracker(cmd.name, cmd.text);
        std::vector<uint8_t> tables = TrackerTables();
        // Goes to every client, including the sender, through SendAll, so held-replies mode does
        // not delay these tables.
        for (auto& other : clients_) SendAll(*other, tables);
    }
}

// While holdReplies_ is set, a whole reply is queued in the client's held list until
// SetHoldReplies(false).
void OwlServer::SendReply(Client& c, std::vector<uint8_t> bytes) {
    if (holdReplies_)
        c.held.push_back(std::move(bytes));
    else
        SendAll(c, bytes);
}

// Fatal-on-initialize takes precedence over refusing slaves. On success one buffer carries the
// initialize text, the streaming mode, the cameras, the device tables and the tracker tables.
void OwlServer::HandleInitialize(Client& c, const std::string& text) {
    int slave = int(OWL::IntOption(text, "slave", 0));
    int streaming = int(OWL::IntOption(text, "streaming", 0));
    std::vector<uint8_t> out;
    if (fatalOnInitialize_) {
        AppendText(out, kFatal, "fatal: simulated server failure", -1, OWL::TypeId::Error);
    } else if (refuseSlave_ && slave != 0) {
        AppendText(out, kError, "error: slave mode refused, no master is running", -1, OWL::TypeId::Error);
    } else {
        // The client's streaming value selects delivery in StreamFrame: 1 is UDP, 2 is TCP, and
        // kStreamingBroadcast is a broadcast.
        c.initialized = true;
        c.streaming = streaming;
        c.slave = slave;
        AppendText(out, kInitialize,
                   "initialized=1 streaming=" + std::to_string(streaming) + " slave=" + std::to_string(slave) +
                       " frequency=" + FloatText(frequency_) + " timebase=1,1000 markers=0");
        int32_t mode = streaming;
        AppendMessage(out, kStreaming, OWL::TypeId::Int, -1, &mode, sizeof(mode));
        std::vector<OWL::Camera> cameras;
        for (auto& cam : config_.script.cameras) cameras.push_back(cam.record);
        std::vector<uint8_t> payload;
        OWL::AppendRecords(cameras, payload);
        AppendMessage(out, kCameras, OWL::TypeId::Cameras, -1, payload.data(), uint32_t(payload.size()));
        auto tables = DeviceTables();
        out.insert(out.end(), tables.begin(), tables.end());
        tables = TrackerTables();
        out.insert(out.end(), tables.begin(), tables.end());
    }
    SendReply(c, std::move(out));
}

// A client that is not initialized is skipped by StreamFrame, so it stops receiving frames.
void OwlServer::HandleDone(Client& c) {
    c.initialized = false;
    c.streaming = 0;
    std::vector<uint8_t> out;
    AppendText(out, kDone, "initialized=0 streaming=0");
    SendReply(c, std::move(out));
}

// createtracker with an existing id replaces the entry. A missing id becomes uint32_t(-1) =
// 4294967295.
void OwlServer::HandleTracker(const std::string& name, const std::string& text) {
    if (name == "createtracker") {
        Tracker t;
        uint32_t id = uint32_t(OWL::IntOption(text, "id", -1));
        t.type = OWL::FindOption(text, "type").value_or("");
        t.name = OWL::FindOption(text, "name").value_or("");
        trackers_[id] = t;
    } else if (name == "destroytracker") {
        trackers_.erase(uint32_t(OWL::IntOption(text, "id", -1)));
    }
    // Marker assignments are recorded as commands; the simulated rigids need no marker layout.
}

// Lists trackers in id order, such as "table=trackers id=1,rigid,head".
std::vector<uint8_t> OwlServer::TrackerTables() const {
    std::string text = "table=trackers";
    for (auto& [id, t] : trackers_) text += " id=" + std::to_string(id) + "," + t.type + "," + t.name;
    std::vector<uint8_t> out;
    AppendText(out, kInternal, text);
    return out;
}

// Uses the configured devices, or otherwise one per script camera. A camera with id 0 gets
// hardware id kCameraHwBase | 1, device id 1 and name "1". Each status entry is stamped with the
// current NowMs.
std::vector<uint8_t> OwlServer::DeviceTables() const {
    std::vector<OWL::DeviceInfo> devices = config_.devices;
    if (devices.empty()) {
        for (auto& cam : config_.script.cameras) {
            OWL::DeviceInfo d;
            d.hwId = kCameraHwBase | (cam.record.id + 1);
            d.id = cam.record.id + 1;
            d.type = "camera";
            d.name = std::to_string(cam.record.id + 1);
            d.status = cam.rfid ? "rfid=1" : "ok=1";
            devices.push_back(d);
        }
    }
    std::string table = "table=devices";
    std::string status = "status=devices";
    for (auto& d : devices) {
        std::ostringstream hw;
        hw << "0x" << std::hex << d.hwId;
        table += " id=" + hw.str() + "," + std::to_string(d.id) + "," + d.type + "," + d.name;
        if (!d.options.empty()) table += " " + d.options;
        status += " id=" + hw.str() + "," + std::to_string(NowMs());
        if (!d.status.empty()) status += " " + d.status;
    }
    std::vector<uint8_t> out;
    AppendText(out, kInternal, table);
    AppendText(out, kInternal, status);
    return out;
}

// TCP streaming reuses the control connection. UDP goes to the client's TCP peer address and port,
// and any other mode sends nothing here.
void OwlServer::SendStreamed(Client& c, const std::vector<uint8_t>& frame) {
    constexpr int kUdp = 1, kTcp = 2;
    if (c.streaming == kTcp) {
        SendAll(c, frame);
    } else if (c.streaming == kUdp) {
        ::sendto(udpFd_, frame.data(), frame.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&c.peer),
                 sizeof(c.peer));
    }
}

// Only trackers of type "rigid" produce records, with conditions_ overriding the script's cond.
// However many clients asked for broadcast, one datagram goes to the broadcast port.
void OwlServer::StreamFrame() {
    int64_t now = NowMs();
    std::vector<OWL::Rigid> rigids;
    for (auto& [id, t] : trackers_) {
        if (t.type != "rigid") continue;
        OWL::Rigid r = config_.script.RigidAt(id, now);
        if (auto it = conditions_.find(id); it != conditions_.end()) r.cond = it->second;
        rigids.push_back(r);
    }
    std::vector<uint8_t> frame;
    AppendFrame(frame, now, rigids, inputs_);
    ++framesStreamed_;
    bool broadcast = false;
    for (auto& c : clients_) {
        if (!c->initialized || c->fd < 0) continue;
        if (c->streaming == OWL::kStreamingBroadcast)
            broadcast = true;
        else
            SendStreamed(*c, frame);
    }
    if (broadcast) {
        sockaddr_in to = Address("255.255.255.255", uint16_t(OWL::kBroadcastBasePort + config_.portIndex));
        ::sendto(udpFd_, frame.data(), frame.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
}

// Stores the request up to its first NUL byte. The reply is padded with 'x' up to
// discoveryReplySize when that is longer, and sent back to the requester from the discovery
// socket.
void OwlServer::AnswerDiscovery() {
    std::vector<char> request(kMaxDatagram);
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n = ::recvfrom(discoveryFd_, request.data(), request.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) return;
    discoveryRequests_.emplace_back(request.data(), strnlen(request.data(), size_t(n)));
    std::string reply = "hostname=owl-server-sim protocol=2 port=" + std::to_string(config_.portIndex);
    if (config_.discoveryReplySize > reply.size()) reply.resize(config_.discoveryReplySize, 'x');
    ::sendto(discoveryFd_, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&from),
             sizeof(from));
}

void OwlServer::SetRefuseSlave(bool refuse) {
    std::lock_guard lock(mu_);
    refuseSlave_ = refuse;
}
void OwlServer::SetFatalOnInitialize(bool fatal) {
    std::lock_guard lock(mu_);
    fatalOnInitialize_ = fatal;
}
void OwlServer::SetSilentOpen(bool silent) {
    std::lock_guard lock(mu_);
    silentOpen_ = silent;
}
void OwlServer::SetAutoStream(bool enabled) {
    std::lock_guard lock(mu_);
    autoStream_ = enabled;
}
void OwlServer::SetInputs(std::vector<OWL::Input> inputs) {
    std::lock_guard lock(mu_);
    inputs_ = std::move(inputs);
}
void OwlServer::SetRigidCondition(uint32_t trackerId, float cond) {
    std::lock_guard lock(mu_);
    conditions_[trackerId] = cond;
}

// Turning holding off sends each client's held replies in the order they were queued.
void OwlServer::SetHoldReplies(bool hold) {
    std::lock_guard lock(mu_);
    holdReplies_ = hold;
    if (hold) return;
    for (auto& c : clients_) {
        for (auto& bytes : c->held) SendAll(*c, bytes);
        c->held.clear();
    }
    DropClosed();
}

// The frame is built outside the lock. Delivery goes through SendStreamed to initialized clients
// only.
void OwlServer::SendFrame(int64_t time, const std::vector<OWL::Rigid>& rigids, const std::vector<OWL::Input>& inputs) {
    std::vector<uint8_t> frame;
    AppendFrame(frame, time, rigids, inputs);
    std::lock_guard lock(mu_);
    for (auto& c : clients_)
        if (c->initialized) SendStreamed(*c, frame);
    DropClosed();
}

// Sent to every client, initialized or not.
void OwlServer::SendTcp(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mu_);
    for (auto& c : clients_) SendAll(*c, bytes);
    DropClosed();
}

// Sent to each client's peer address, whatever its streaming mode.
void OwlServer::SendUdp(const std::vector<uint8_t>& datagram) {
    std::lock_guard lock(mu_);
    for (auto& c : clients_)
        ::sendto(udpFd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&c->peer),
                 sizeof(c->peer));
}

void OwlServer::SendBroadcast(const std::vector<uint8_t>& datagram) {
    sockaddr_in to = Address("255.255.255.255", uint16_t(OWL::kBroadcastBasePort + config_.portIndex));
    std::lock_guard lock(mu_);
    ::sendto(udpFd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void OwlServer::SendError(bool fatal, const std::string& text) {
    std::vector<uint8_t> out;
    AppendText(out, fatal ? kFatal : kError, text, -1, OWL::TypeId::Error);
    SendTcp(out);
}

void OwlServer::DropConnections() {
    std::lock_guard lock(mu_);
    for (auto& c : clients_) {
        // Shut down first: the serving thread may still be polling the descriptor,
        // which would delay the close until its poll returns.
        ::shutdown(c->fd, SHUT_RDWR);
        ::close(c->fd);
        c->fd = -1;
    }
    DropClosed();
}

// Builds a valid options message, then damages it. Checksum flips a bit in header byte 3,
// Truncated drops the last byte, and Oversized rewrites the header with a huge size. A truncated
// TCP message is followed by dropping every connection, so the stream ends mid-message.
void OwlServer::SendCorrupt(Corruption corruption, bool udp) {
    std::vector<uint8_t> message;
    AppendText(message, kOptions, "corrupt=1");
    constexpr uint32_t kHugeSize = 0xFFFFFFF0u;
    constexpr size_t kChecksumByte = 3;
    switch (corruption) {
    case Corruption::Checksum:
        message[kChecksumByte] ^= 1;
        break;
    case Corruption::Truncated:
        message.pop_back();
        break;
    case Corruption::Oversized:
        OWL::WriteHeader(message.data(), kOptions, OWL::TypeId::Text, kHugeSize, -1);
        break;
    }
    if (udp) {
        SendUdp(message);
        return;
    }
    SendTcp(message);
    if (corruption == Corruption::Truncated) DropConnections();
}

void OwlServer::SendHello() {
    std::lock_guard lock(mu_);
    auto hello = HelloMessages();
    for (auto& c : clients_) SendAll(*c, hello);
    DropClosed();
}

// Returns a copy, so callers can read it while the server keeps appending.
std::vector<ReceivedCommand> OwlServer::Commands() const {
    std::lock_guard lock(mu_);
    return commands_;
}

std::vector<std::string> OwlServer::DiscoveryRequests() const {
    std::lock_guard lock(mu_);
    return discoveryRequests_;
}

size_t OwlServer::ClientCount() const {
    std::lock_guard lock(mu_);
    return clients_.size();
}

uint64_t OwlServer::FramesStreamed() const { return framesStreamed_; }

size_t OwlServer::InitializedCount() const {
    std::lock_guard lock(mu_);
    size_t n = 0;
    for (auto& c : clients_) n += c->initialized ? 1 : 0;
    return n;
}

// Polls every 2 ms. The condition runs without mu_, so it must use locking accessors such as
// Commands. The condition is checked before the deadline, so one that is already true returns true
// even with a zero timeout.
bool OwlServer::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    constexpr auto kStep = std::chrono::milliseconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kStep);
    }
    return true;
}

// Each poll counts matches in a fresh copy of all recorded commands.
bool OwlServer::WaitForCommand(const std::string& name, size_t count) const {
    return WaitUntil([&] {
        size_t n = 0;
        for (auto& c : Commands()) n += c.name == name ? 1 : 0;
        return n >= count;
    });
}

}  // namespace qarnix::owlsim
