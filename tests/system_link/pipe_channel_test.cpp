// The pipe transaction over real sockets, its error numbers, and the reply check.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "framework/report.h"
#include "platform/pipe_transaction.h"
#include "core/logger_impl.h"
#include "system_link/call_system_pipe.h"
#include "system_link/reply_check.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_dirs.h"

namespace qarnix {
namespace {

using test::FakeSystem;

// The reply is pre-filled with this byte, so a failed call can be shown to have left it unwritten.
constexpr uint8_t kUntouched = 0xAB;

// A server answering each request with `replySize` bytes of 0x11 (none: it just closes).
class RawServer {
public:
    // Unlike FakeSystem, this server sends raw bytes of any length, which is what lets the cases
    // send short and long replies.
    explicit RawServer(size_t replySize) {
        std::string error;
        listener_ = platform::PipeListener::Create(platform::IpcPath(kSystemPipeName), &error);
        thread_ = std::thread([this, replySize] {
            while (auto c = listener_->Accept()) {
                SystemMessage request;
                if (!c->Receive(&request, sizeof request, 1000)) continue;
                std::vector<uint8_t> bytes(replySize, 0x11);
                // With size 0 nothing is sent, and the connection closes at the end of the
                // iteration, which the client sees as a broken pipe.
                if (replySize > 0) c->Send(bytes.data(), bytes.size());
            }
        });
    }
    ~RawServer() {
        listener_->Stop();
        thread_.join();
    }

private:
    std::unique_ptr<platform::PipeListener> listener_;
    std::thread thread_;
};

TEST(PipeTransaction, ErrorNumbersAndUntouchedReplyOnFailure) {
    struct Case {
        const char* name;
        int replySize;  // -1: no server at all
        bool ok;
        uint32_t error;
    };
    // 100 and 300 bracket 268, the only length the cases expect to succeed; both others must fail
    // as BadLength.
    const Case cases[] = {
        {"NoServer", -1, false, platform::PipeError_FileNotFound},
        {"ClosedWithoutReply", 0, false, platform::PipeError_BrokenPipe},
        {"ShortReply", 100, false, platform::PipeError_BadLength},
        {"LongReply", 300, false, platform::PipeError_BadLength},
        {"ExactReply", 268, true, platform::PipeError_None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh IPC directory, so in NoServer the pipe file was never created and
        // no earlier server's file remains.
        test::TestDirs dirs;
        std::unique_ptr<RawServer> server;
        if (c.replySize >= 0) server = std::make_unique<RawServer>(size_t(c.replySize));
        SystemMessage request = MakeRequest(MsgVrStatus, kNoClientId);
        SystemMessage reply;
        std::memset(static_cast<void*>(&reply), kUntouched, sizeof reply);
        EXPECT_EQ(CallSystemPipe(request, reply), c.ok);
        EXPECT_EQ(LastPipeError(), c.error);
        // An accepted reply is all 0x11 bytes, so its messageId reads 0x11; every failure must
        // leave the fill byte in place.
        EXPECT_EQ(reply.messageId, c.ok ? 0x11 : kUntouched);
    }
}

// Binding creates the socket file, and closing the socket leaves that file in place, so connect
// finds it but is refused. The transaction must report this just like a missing file.
TEST(PipeTransaction, StaleSocketFileCountsAsNoPipe) {
    test::TestDirs dirs;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, dirs.pipe().c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the file stays, nobody listens
    SystemMessage reply;
    EXPECT_FALSE(CallSystemPipe(MakeRequest(MsgVrStatus, kNoClientId), reply));
    EXPECT_EQ(LastPipeError(), uint32_t(platform::PipeError_FileNotFound));
}

// The responder spins until done is set, holding the fake's loop inside one request, so the client
// can only give up with Timeout.
TEST(PipeTransaction, SilentServerIsBoundedByTheTimeOut) {
    test::TestDirs dirs;
    // Accepts, reads, never answers while the client waits.
    std::atomic<bool> done{false};
    FakeSystem system([&](const SystemMessage&, int) -> std::optional<SystemMessage> {
        while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::nullopt;
    });
    SystemMessage reply;
    EXPECT_FALSE(CallSystemPipe(MakeRequest(MsgVrStatus, kNoClientId), reply));
    EXPECT_EQ(LastPipeError(), uint32_t(platform::PipeError_Timeout));
    // This must happen before the FakeSystem is destroyed; otherwise its destructor would wait
    // forever to join a thread stuck in the responder.
    done = true;
}

TEST(PipeTransaction, OverlongPipeNameFails) {
    test::TestDirs dirs;
    // 300 characters exceed sun_path on Linux, so the call must fail with NameTooLong rather than
    // reach connect.
    std::string name(300, 'p');
    SystemMessage request, reply;
    EXPECT_FALSE(CallSystemPipe(name.c_str(), &request, kSystemMessageSize, &reply, kSystemMessageSize));
    EXPECT_EQ(LastPipeError(), uint32_t(platform::PipeError_NameTooLong));
}

// Cleared before each case, so each case checks only the lines its own CheckReply logged.
std::vector<std::string> g_lines;
void OnLine(const char* line) { g_lines.emplace_back(line); }

TEST(ReplyCheckTest, ValidityAndReports) {
    struct Case {
        uint32_t header;
        uint8_t id;
        ReplyCheck expected;
        const char* report;  // expected "Internal" error text, or null
    };
    // The cases show that a nonzero header is reported as an SDK mismatch whatever the id, and
    // that id 0 with header 0 counts as Invalid, not WrongId.
    const Case cases[] = {
        {0, MsgConnect, ReplyCheck::Accepted, nullptr},
        {0, MsgVrStatus, ReplyCheck::WrongId, "Message ID does not match payload"},
        {1, MsgConnect, ReplyCheck::Invalid, "\nInvalid message. SDK Version mismatch."},
        {0, 0, ReplyCheck::Invalid, "\nInvalid message. SDK Version mismatch."},
        {7, 0, ReplyCheck::Invalid, "\nInvalid message. SDK Version mismatch."},
    };
    // The test expects CheckReply's reports to arrive through this local logger's callback,
    // exactly one line per rejected reply.
    VRLoggerImpl logger;
    logger.SetLineCallback(OnLine);
    for (const Case& c : cases) {
        g_lines.clear();
        SystemMessage reply = MakeRequest(c.id, 0);
        // MakeRequest's header is overwritten so each case controls the header value.
        reply.header = c.header;
        EXPECT_EQ(CheckReply(reply, MsgConnect), c.expected);
        if (c.report == nullptr) {
            EXPECT_TRUE(g_lines.empty());
        } else {
            ASSERT_EQ(g_lines.size(), 1u);
            // The report must follow the level and category prefix and end the line; for an
            // invalid reply, the report text itself starts with a newline.
            EXPECT_NE(g_lines[0].find("[ ERROR ] Internal: " + std::string(c.report) + "\n"), std::string::npos)
                << g_lines[0];
        }
    }
}

// The header is 4 bytes, the two ids are one byte each, and the payload follows at 6 with no
// padding. QarnixSystem and its clients must share this layout.
TEST(SystemMessageLayout, FieldOffsets) {
    EXPECT_EQ(offsetof(SystemMessage, header), 0u);
    EXPECT_EQ(offsetof(SystemMessage, messageId), 4u);
    EXPECT_EQ(offsetof(SystemMessage, clientId), 5u);
    EXPECT_EQ(offsetof(SystemMessage, payload), 6u);
    EXPECT_EQ(offsetof(VrStatusRecord, version), 2u);
    EXPECT_EQ(offsetof(HmdInfoRecord, leftDisplayId), 4u);
    EXPECT_EQ(offsetof(HmdInfoRecord, singleSurfaceDisplayId), 12u);
}

}  // namespace
}  // namespace qarnix
