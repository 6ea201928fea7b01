// Server discovery over broadcast UDP.
#include "owl/scan.h"

#include <unistd.h>

#include <cstring>

#include "owl/protocol.h"

namespace OWL {
namespace {
constexpr size_t kHostNameSize = 1024;
constexpr size_t kReplyBufferSize = 9216;  // a reply of this size is kept whole
}  // namespace

// "lab" with an empty message gives "hostname=lab protocol=2"; a message is appended after one
// space.
std::string ScanRequestText(const std::string& hostName, const std::string& message) {
    std::string text = "hostname=" + hostName + " protocol=" + std::to_string(kProtocolVersion);
    if (!message.empty()) text += " " + message;
    return text;
}

bool Scan::ensureSocket() {
    // Logging is redirected on each call, while the socket itself is opened once and then reused.
    socket_.verbose = false;
    socket_.out = &log_;
    socket_.err = &log_;
    if (socket_.isOpen()) return true;
    // SO_BROADCAST is required before the socket may send to a broadcast address.
    return socket_.open() && socket_.setNonBlocking(true) &&
           socket_.setOption(SOL_SOCKET, SO_BROADCAST, 1, "setsockopt(SO_BROADCAST)");
}

bool Scan::send(const std::string& message) {
    // Clearing the log makes lastError report only this call.
    log_.str(std::string());
    if (!ensureSocket() || !socket_.address(nullptr, kScanPort, socket_.remote)) return false;
    // The extra byte keeps the name terminated even when gethostname truncates it.
    char host[kHostNameSize + 1] = {};
    // If the host name cannot be read, the request says "hostname=" with an empty value.
    if (::gethostname(host, kHostNameSize) != 0) host[0] = 0;
    std::string text = ScanRequestText(host, message);
    return socket_.send(text.c_str(), text.size() + 1) > 0;  // the terminator travels too
}

std::vector<std::string> Scan::listen(long timeoutUs) {
    std::vector<std::string> replies;
    log_.str(std::string());
    // Only the first wait uses the timeout; the loop below takes what is already queued until recv
    // returns nothing.
    if (!socket_.isOpen() || socket_.wait(basic_socket::kRead, timeoutUs) <= 0) return replies;
    std::vector<char> buffer(kReplyBufferSize);
    for (;;) {
        ssize_t n = socket_.recv(buffer.data(), buffer.size());
        if (n <= 0 || !socket_.isOpen()) break;
        // Non-IPv4 senders are skipped without ending the loop.
        if (socket_.from.sin_family != AF_INET) continue;
        // The reply is text up to its terminator or the received length, whichever comes first.
        size_t length = strnlen(buffer.data(), size_t(n));
        replies.push_back("ip=" + basic_socket::text(socket_.from) + " " + std::string(buffer.data(), length));
    }
    return replies;
}

}  // namespace OWL
