// OWL traffic that broadcasts: server discovery on UDP 8998 and streaming mode 3.
// Runs only inside a network namespace of its own (see CMakeLists.txt), where the
// fixed ports collide with nothing and broadcasts stay on the loopback device.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "owl/scan.h"
#include "owl/socket_device.h"
#include "tests/owl/owl_test_util.h"
#include "tests/owl/sim_fixture.h"

namespace qarnix::owltest {
namespace {

// Each listen call waits up to one second, and Discover allows five such periods, so a discovery
// that gets no reply gives up after about five seconds.
constexpr long kListenUs = 1'000'000;
constexpr int kListenPeriods = 5;

// Sends one "Broadcast" request, then listens period by period until one period brings at least
// one reply; if the send fails it returns an empty list, and the caller then prints
// scan.lastError().
std::vector<std::string> Discover(OWL::Scan& scan) {
    std::vector<std::string> replies;
    if (!scan.send("Broadcast")) return replies;
    for (int i = 0; i < kListenPeriods && replies.empty(); ++i) replies = scan.listen(kListenUs);
    return replies;
}

TEST(OwlNetns, DiscoveryRepliesNameTheSender) {
    struct Case {
        size_t replySize;
        size_t textSize;  // what arrives after "ip=127.0.0.1 "
    };
    // {0, 0} leaves the reply size at the server's default and skips the length check; {9216,
    // 9216} expects 9216 text bytes after the prefix; {12000, 9216} asks for 12000 bytes but
    // expects only 9216 to arrive.
    const Case cases[] = {{0, 0}, {9216, 9216}, {12000, 9216}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replySize);
        owlsim::ServerConfig config;
        config.autoStream = false;
        config.discovery = true;
        config.discoveryReplySize = c.replySize;
        // pickPort is false, so the server uses its configured fixed ports and StartServer makes
        // only one attempt.
        auto server = StartServer(config, false);
        ASSERT_TRUE(server);
        OWL::Scan scan;
        auto replies = Discover(scan);
        ASSERT_EQ(replies.size(), 1u) << scan.lastError();
        const std::string prefix = "ip=127.0.0.1 hostname=owl-server-sim protocol=2 port=0";
        EXPECT_EQ(replies[0].substr(0, prefix.size()), prefix);
        if (c.textSize) {
            EXPECT_EQ(replies[0].size(), std::string("ip=127.0.0.1 ").size() + c.textSize);
        }
        auto requests = server->DiscoveryRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].substr(0, 9), "hostname=");
        // " protocol=2 Broadcast" is 21 characters, so the request must end with the protocol
        // field followed by the text that Discover passed to send.
        EXPECT_EQ(requests[0].substr(requests[0].size() - 21), " protocol=2 Broadcast");
    }
}

TEST(OwlNetns, NoServerMeansNoReplies) {
    OWL::Scan scan;
    // An empty request still sends successfully; the check is that nothing answers within 100 ms.
    ASSERT_TRUE(scan.send(""));
    EXPECT_TRUE(scan.listen(100'000).empty());
}

TEST(OwlNetns, StreamingModeThreeListensForBroadcastsOnPort8500PlusN) {
    owlsim::ServerConfig config;
    config.autoStream = false;
    config.portIndex = 2;  // TCP 8002, broadcasts to 8502
    auto server = StartServer(config, false);
    ASSERT_TRUE(server);
    OWL::Context context;
    // The ":2" suffix is a port index and matches config.portIndex, so the client connects to the
    // same TCP port the server listens on.
    ASSERT_EQ(context.open("localhost:2"), 1) << context.lastError();
    auto* device = static_cast<OWL::SocketDevice*>(context.device());
    EXPECT_EQ(device->portIndex(), 2);
    ASSERT_EQ(context.initialize("streaming=3"), 1) << context.lastError();
    EXPECT_EQ(context.streaming(), 3);
    // Initializing with streaming=3 must open the device's broadcast listener, and done() must
    // close it again.
    EXPECT_TRUE(device->broadcastOpen());

    OWL::Rigid r;
    r.id = 4;
    std::vector<uint8_t> frame;
    // A frame with time 11 and one rigid, sent over broadcast only, must come out of the context
    // as a Frame item with that time.
    owlsim::AppendFrame(frame, 11, {r}, {});
    server->SendBroadcast(frame);
    const OWL::Item* e = WaitEvent(context, [](const OWL::Item& i) { return i.type == OWL::TypeId::Frame; });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->time, 11);

    ASSERT_EQ(context.done(), 1) << context.lastError();
    EXPECT_FALSE(device->broadcastOpen());
}

TEST(OwlNetns, UdpTakesANumberFreeForBothTransports) {
    // Three local port numbers in this namespace: one held by another UDP socket, one
    // taken by the server's own UDP socket, one left for the client's TCP and UDP ends.
    constexpr const char* kRange = "/proc/sys/net/ipv4/ip_local_port_range";
    // The current port range is read first so the end of the test can write it back; writing
    // "40000 40002" leaves only three local port numbers.
    std::string before;
    std::getline(std::ifstream(kRange), before);
    std::ofstream(kRange) << "40000 40002";
    const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in held{};
    held.sin_family = AF_INET;
    held.sin_port = htons(40000);
    held.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&held), sizeof(held)), 0);

    owlsim::ServerConfig config;
    config.autoStream = false;
    auto server = StartServer(config, false);
    ASSERT_TRUE(server);
    OWL::Context context;
    ASSERT_EQ(context.open("127.0.0.1"), 1) << context.lastError();
    auto* device = static_cast<OWL::SocketDevice*>(context.device());
    // With 40000 held by the other socket, the client's UDP end must share its port number with
    // the TCP end, and that number cannot be the held one.
    EXPECT_EQ(device->udpAddress().sin_port, device->localAddress().sin_port);
    EXPECT_NE(ntohs(device->udpAddress().sin_port), 40000);
    // Drain first, so the "options" event that arrives next is the one sent over UDP and not an
    // event left over from open.
    Drain(context);
    server->SendUdp(TextMessage(owlsim::kOptions, "by=udp"));
    const OWL::Item* e = WaitEventNamed(context, "options");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*e->text(), "by=udp");
    ::close(other);
    std::ofstream(kRange) << before;
}

}  // namespace
}  // namespace qarnix::owltest
