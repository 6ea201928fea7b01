// OWL messages from a server, through a real loopback connection into a context:
// stream framing, datagram splitting, payload decoding, frame assembly, the name and
// device tables and the properties the server sets.
//
// Input: a first byte, then
// - even first byte: everything the server sends over TCP, from its first byte on;
// - odd first byte: the server greets over TCP as the simulator does, and the rest is
//   datagrams, each a little-endian 16-bit length and that many bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "owl/context.h"
#include "owl/protocol.h"
#include "owl/socket_device.h"
#include "tools/owl_server_sim/messages.h"

namespace {

// Beyond what loopback buffers take before the client reads: such inputs say nothing new.
constexpr size_t kMaxInput = 128 * 1024;
constexpr int kMaxDatagrams = 64;

int g_listener = -1;
int g_sender = -1;
std::string g_name;

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

std::vector<uint8_t> Greeting() {
    std::vector<uint8_t> out;
    qarnix::owlsim::AppendText(out, qarnix::owlsim::kInternal, qarnix::owlsim::TypeTableText());
    qarnix::owlsim::AppendText(out, qarnix::owlsim::kInternal, qarnix::owlsim::NameTableText());
    qarnix::owlsim::AppendText(out, OWL::kDoneId, "opened=1 initialized=1 streaming=1 frequency=960");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t length = sizeof a;
    if (g_listener < 0 || ::bind(g_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(g_listener, 4) != 0 || ::getsockname(g_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        std::abort();
    // The server's port is 8000 + N: an ephemeral port names its index.
    g_name = "127.0.0.1:" + std::to_string(int(ntohs(a.sin_port)) - OWL::kBasePort);
    g_sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from = Loopback(0);
    if (g_sender < 0 || ::bind(g_sender, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    const bool datagrams = (data[0] & 1) != 0;
    ++data;
    --size;

    OWL::Context context;
    // A zero timeout leaves the open pending until the server has spoken. Without a
    // connection (local ports exhausted for a moment) there is nothing to try.
    if (context.open(g_name, "timeout=0") < 0) return 0;
    const int server = ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0) std::abort();
    if (!datagrams) {
        WriteAll(server, data, size);
    } else {
        const std::vector<uint8_t> greeting = Greeting();
        WriteAll(server, greeting.data(), greeting.size());
        auto* device = static_cast<OWL::SocketDevice*>(context.device());
        const sockaddr_in to = device->udpAddress();
        for (int count = 0; size >= 2 && count < kMaxDatagrams; ++count) {
            const size_t length = std::min<size_t>(size - 2, data[0] | (size_t(data[1]) << 8));
            ::sendto(g_sender, data + 2, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            data += 2 + length;
            size -= 2 + length;
        }
    }
    // The end of the stream ends every wait of the client below.
    ::close(server);
    context.open(g_name, "timeout=2000000");
    for (int i = 0; i < 100000 && context.device()->isOpen(); ++i) context.nextEvent(0);
    while (context.nextEvent(0) != nullptr) {
    }
    return 0;
}
