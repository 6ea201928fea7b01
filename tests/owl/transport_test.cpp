// The socket transport over real loopback sockets against the OWL server simulator:
// stream reassembly, datagrams with several messages, and the checks on every
// checksum and size that comes from the network.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "owl/context.h"
#include "owl/socket_device.h"
#include "owl/texts.h"
#include "tests/owl/owl_test_util.h"
#include "tests/owl/sim_fixture.h"

namespace qarnix::owltest {
namespace {

using owlsim::kOptions;

// Each test gets a fresh simulator on a free port, with autoStream off so that only the messages
// the test sends arrive, and an open context whose opening events have already been drained.
class OwlTransport : public ::testing::Test {
protected:
    void SetUp() override {
        owlsim::ServerConfig config;
        config.autoStream = false;
        server = StartServer(config);
        ASSERT_TRUE(server);
        ASSERT_EQ(context.open(ServerName(*server)), 1) << context.lastError();
        Drain(context);
    }
    // Collects the text of up to count "options" events. It stops early when a wait times out or
    // finds the device closed, so a shorter list means fewer texts arrived.
    std::vector<std::string> Texts(size_t count) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < count; ++i) {
            const OWL::Item* e = WaitEventNamed(context, "options");
            if (!e) break;
            texts.push_back(*e->text());
        }
        return texts;
    }
    std::unique_ptr<owlsim::OwlServer> server;
    OWL::Context context;
};

TEST_F(OwlTransport, TcpMessageArrivingInPiecesWaitsForItsLastByte) {
    auto message = TextMessage(kOptions, "a=1 b=2 c=3");
    // The first cut of 7 bytes is less than a header, the second is a whole header plus 4 payload
    // bytes, and the third is the rest; the context must yield nothing before any bytes arrive and
    // after each partial piece.
    const size_t cuts[] = {7, OWL::kHeaderSize + 4, message.size()};
    size_t sent = 0;
    for (size_t cut : cuts) {
        EXPECT_EQ(context.nextEvent(kStepUs), nullptr) << "after " << sent << " bytes";
        server->SendTcp(std::vector<uint8_t>(message.begin() + long(sent), message.begin() + long(cut)));
        sent = cut;
    }
    EXPECT_EQ(Texts(1), std::vector<std::string>{"a=1 b=2 c=3"});
    EXPECT_TRUE(context.isOpen());
}

TEST_F(OwlTransport, DatagramWithThreeMessagesYieldsThreeItems) {
    std::vector<uint8_t> datagram;
    for (auto text : {"one=1", "two=2", "three=3"}) {
        auto m = TextMessage(kOptions, text);
        datagram.insert(datagram.end(), m.begin(), m.end());
    }
    server->SendUdp(datagram);
    EXPECT_EQ(Texts(3), (std::vector<std::string>{"one=1", "two=2", "three=3"}));
    // The three messages merge into one "options" property, and its text lists the keys in sorted
    // order (one, three, two), not in the order they arrived.
    EXPECT_EQ(context.property("options") ? *context.property("options")->text() : "", "one=1 three=3 two=2");
}

TEST_F(OwlTransport, DatagramMessagesRunningPastTheEndAreRejected) {
    // A good message, then one whose size claims far more than the datagram holds.
    auto datagram = TextMessage(kOptions, "good=1");
    // WriteHeader rewrites this message's header to claim 1000 payload bytes while only 1 follows;
    // the good message ahead of it in the same datagram must still be delivered.
    auto liar = TextMessage(kOptions, "x");
    OWL::WriteHeader(liar.data(), kOptions, OWL::TypeId::Text, 1000, -1);
    datagram.insert(datagram.end(), liar.begin(), liar.end());
    server->SendUdp(datagram);
    // A datagram shorter than a header, and one whose only message overruns it.
    server->SendUdp({1, 2, 3});
    auto overrun = TextMessage(kOptions, "cut");
    // Dropping the last payload byte makes the header's size one byte more than the datagram
    // holds.
    overrun.pop_back();
    server->SendUdp(overrun);
    server->SendUdp(TextMessage(kOptions, "after=1"));
    // Only the two well-formed datagram messages arrive, and the UDP socket stays open: size
    // errors drop data but do not close it.
    EXPECT_EQ(Texts(2), (std::vector<std::string>{"good=1", "after=1"}));
    EXPECT_TRUE(static_cast<OWL::SocketDevice*>(context.device())->udpOpen());
}

TEST_F(OwlTransport, DatagramsFromAnotherSenderAreIgnored) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in stranger{};
    stranger.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &stranger.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&stranger), sizeof(stranger)), 0);
    // The forged message is aimed at the client's local address.
    sockaddr_in client = static_cast<OWL::SocketDevice*>(context.device())->localAddress();
    auto forged = TextMessage(kOptions, "forged=1");
    ASSERT_EQ(::sendto(fd, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&client), sizeof(client)),
              ssize_t(forged.size()));
    ::close(fd);
    server->SendUdp(TextMessage(kOptions, "genuine=1"));
    EXPECT_EQ(Texts(1), std::vector<std::string>{"genuine=1"});
    // No further event arrives, so the forged message was dropped, not merely delayed behind the
    // genuine one.
    EXPECT_EQ(context.nextEvent(kStepUs), nullptr);
}

TEST_F(OwlTransport, CorruptStreamsCloseTheConnection) {
    struct Case {
        owlsim::Corruption corruption;
        const char* error;
    };
    const Case cases[] = {
        {owlsim::Corruption::Checksum, "invalid checksum!"},
        {owlsim::Corruption::Oversized, "invalid size!"},
        {owlsim::Corruption::Truncated, "Connection closed by foreign host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Every earlier case closes the connection, so each later case reopens it to the same
        // server before corrupting the stream again.
        if (!context.isOpen()) {
            ASSERT_EQ(context.open(ServerName(*server)), 1) << context.lastError();
        }
        Drain(context);
        server->SendCorrupt(c.corruption, false);
        std::string error;
        // Pumps until the connection closes, remembering the last non-empty error seen, because
        // that error text is what the case checks.
        for (Deadline d; d.Running() && context.isOpen();) {
            context.nextEvent(kStepUs);
            if (!context.lastError().empty()) error = context.lastError();
        }
        EXPECT_FALSE(context.isOpen());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(OwlTransport, CorruptDatagrams) {
    struct Case {
        owlsim::Corruption corruption;
        bool udpStaysOpen;
    };
    // A bad checksum closes the socket that delivered it; sizes are checked and the datagram dropped.
    const Case cases[] = {{owlsim::Corruption::Truncated, true}, {owlsim::Corruption::Oversized, true},
                          {owlsim::Corruption::Checksum, false}};
    auto* device = static_cast<OWL::SocketDevice*>(context.device());
    for (const Case& c : cases) {
        server->SendCorrupt(c.corruption, true);
        server->SendUdp(TextMessage(kOptions, "after=1"));  // same socket, so it comes second
        std::vector<std::string> texts;
        // For cases where UDP survives, the loop waits until after=1 has arrived; for the checksum
        // case, it waits until the UDP socket has closed.
        auto done = [&] { return c.udpStaysOpen ? !texts.empty() && texts.back() == "after=1" : !device->udpOpen(); };
        for (Deadline d; d.Running() && !done();) {
            const OWL::Item* e = context.nextEvent(kStepUs);
            if (e && e->name == "options") texts.push_back(*e->text());
        }
        EXPECT_TRUE(done());
        // Whichever way the case ends, the corrupt message's text must never appear as an item,
        // and the TCP connection stays open.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "corrupt=1"), 0);
        EXPECT_EQ(device->udpOpen(), c.udpStaysOpen);
        EXPECT_TRUE(context.isOpen());
    }
}

TEST_F(OwlTransport, PeerClosingInsideAMessageClosesTheConnection) {
    auto message = TextMessage(kOptions, "never=complete");
    // Three bytes short, so the message can never complete before the server drops the connection.
    message.resize(message.size() - 3);
    server->SendTcp(message);
    server->DropConnections();
    EXPECT_TRUE(WaitClosed(context));
    // After the close, the partial bytes must not turn into an item, and the error must read as
    // the peer having closed.
    EXPECT_EQ(context.nextEvent(0), nullptr);
    EXPECT_NE(context.lastError().find("Connection closed by foreign host"), std::string::npos) << context.lastError();
}

TEST(OwlSocketDevice, RefusedConnectionFailsWithTheSystemMessage) {
    // FreePortIndex gives an index where nothing listens, so connect is refused and the system's
    // message surfaces in lastError.
    int portIndex = FreePortIndex();  // nothing listens there
    OWL::Context context;
    EXPECT_EQ(context.open("127.0.0.1:" + std::to_string(portIndex)), -1);
    EXPECT_NE(context.lastError().find("Connection refused"), std::string::npos) << context.lastError();
    EXPECT_FALSE(context.isOpen());
}

// A listener whose accept queue is full drops further connection requests, so a
// connect to it stays pending.
class FullListener {
public:
    // Tries up to 20 free indices until one both binds and listens with a backlog of 0; if none
    // works, listener_ stays -1 and ok() reports false.
    FullListener() {
        for (int attempt = 0; attempt < 20 && listener_ < 0; ++attempt) {
            index_ = FreePortIndex();
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = Address();
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && ::listen(fd, 0) == 0)
                listener_ = fd;
            else
                ::close(fd);
        }
        // The filler connects are nonblocking and their results are ignored: they only need to
        // occupy the accept queue.
        constexpr int kFillers = 3;  // more than the queue holds
        for (int i = 0; i < kFillers && listener_ >= 0; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a = Address();
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            fillers_.push_back(fd);
        }
    }
    ~FullListener() {
        for (int fd : fillers_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    bool ok() const { return listener_ >= 0; }
    std::string name() const { return "127.0.0.1:" + std::to_string(index_); }

private:
    sockaddr_in Address() const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port number is kBasePort plus the same index that name() reports.
        a.sin_port = htons(uint16_t(OWL::kBasePort + index_));
        return a;
    }
    int index_ = 0;
    int listener_ = -1;
    std::vector<int> fillers_;
};

// After a server that never answers, the next open must reach the server it names
// (auto-detection after a wrong address), not keep waiting on the first one.
TEST(OwlSocketDevice, OpenAfterATimedOutConnectGoesToTheNamedServer) {
    FullListener silent;
    ASSERT_TRUE(silent.ok());
    auto server = StartServer(owlsim::ServerConfig{});
    ASSERT_TRUE(server);
    OWL::Context context;
    // The timeout option bounds the wait on the silent listener, so this open fails with -1
    // instead of hanging.
    EXPECT_EQ(context.open(silent.name(), "timeout=100000"), -1);
    EXPECT_EQ(context.open(ServerName(*server)), 1) << context.lastError();
    EXPECT_TRUE(context.isOpen());
}

TEST(OwlSocketDevice, SocketSetUpFailureFailsTheOpenWithoutEndingTheProcess) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // dup returns the lowest free descriptor number; with 0 to 5 in use it returns 6, and a soft
    // limit of 6 then allows only 0 to 5.
    int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    OWL::Context context;
    // A first open with descriptors to spare: the undefined-behaviour checker needs a pipe to
    // learn the device's type, and once learnt it asks no more.
    ASSERT_EQ(context.open("127.0.0.1:1"), -1);
    rlimit low = old;
    low.rlim_cur = rlim_t(lowestFree);  // no further descriptor can be made
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    int result = context.open("127.0.0.1:1");
    // The error is copied before the limit is restored, so the checks below run with descriptors
    // available again.
    std::string error = context.lastError();
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(result, -1);
    // The "socket: " prefix shows the failure came from creating the socket, and it was reported
    // through the open rather than ending the process.
    EXPECT_EQ(error.substr(0, 8), "socket: ") << error;
}

TEST(OwlSocketDevice, NamesSplitIntoHostAndPortIndex) {
    struct Case {
        const char* name;
        const char* host;
        int index;
    };
    // An empty host becomes "localhost"; an index that is missing, empty or not numeric becomes 0.
    const Case cases[] = {
        {"", "localhost", 0},          {"10.0.0.5", "10.0.0.5", 0}, {"10.0.0.5:2", "10.0.0.5", 2},
        {":3", "localhost", 3},        {"host:x", "host", 0},       {"host:", "host", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        // The index starts at -1, so each case shows that ParseDeviceName writes an index even
        // when the name has none.
        int index = -1;
        OWL::ParseDeviceName(c.name, host, index);
        EXPECT_EQ(host, c.host) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

}  // namespace
}  // namespace qarnix::owltest
