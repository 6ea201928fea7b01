// VR_Init and VR_Shutdown against small in-test background processes speaking the real pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "qarnix/qarnix.h"
#include "sdk/init_timing.h"
#include "sdk/sdk_state.h"
#include "tests/support/fake_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_dirs.h"

namespace qarnix {
namespace {

using test::FakeSystem;
using test::LogCapture;
using test::StatusReply;

// Fixture shared by the VR_Init tests; it owns a test::TestDirs and a LogCapture whose lifetimes
// span each test, so every case starts from the same directories and an empty capture.
class VRInitTest : public ::testing::Test {
protected:
    // Runs before each test: with 100 retries 1 ms apart, a system that never becomes ready gives
    // up after about a tenth of a second instead of waiting out the product's polling.
    void SetUp() override {
        // The product waits 500 ms between 100 polls; the protocol is the same with 1 ms.
        sdk::SetInitTiming({.statusPollIntervalMs = 1, .statusPollRetries = 100, .backgroundStartWaitMs = 1});
        sdk::SetInteractiveMessageBox(true);  // as when the library is loaded
    }
    // Shuts the SDK down even when a test returned early, then passes a value-initialized timing
    // structure, so the short polling of SetUp does not leak into later suites.
    void TearDown() override {
        VR_Shutdown();
        sdk::SetInitTiming({});
    }
    test::TestDirs dirs_;
    LogCapture log_;
};

// Drives two full start-ups and one shut-down, then checks every request the fake system recorded,
// in order, down to each payload byte.
TEST_F(VRInitTest, ConnectsAndShutsDownWithExactRequests) {
    // The fake answers status requests as ready and, as the later checks show, hands out client id
    // 42 on connect.
    FakeSystem system(test::ReadySystem(42));
    ASSERT_TRUE(system.listening());
    EXPECT_EQ(VR_Init(), VRInitError_None);
    EXPECT_EQ(VR_ClientID(), 42);
    EXPECT_TRUE(LogCapture::Has("Qarnix", "SDK Global Init"));
    EXPECT_TRUE(LogCapture::Has("Qarnix", "SDK Version: v0.0.62"));
    // A second start-up repeats every step and connects with the id it holds.
    EXPECT_EQ(VR_Init(), VRInitError_None);
    VR_Shutdown();

    // Expected trace: each start-up sends a status request and then a connect. The first pair
    // carries client byte 0xFF because no id is held yet, the second status request still carries
    // 0xFF, and only the second connect and the disconnect carry 42.
    std::vector<SystemMessage> requests = system.Requests();
    ASSERT_EQ(requests.size(), 5u);
    const uint8_t expectedIds[] = {MsgVrStatus, MsgConnect, MsgVrStatus, MsgConnect, MsgDisconnect};
    const uint8_t expectedClients[] = {0xFF, 0xFF, 0xFF, 42, 42};
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].header, 0u);
        EXPECT_EQ(requests[i].messageId, expectedIds[i]);
        EXPECT_EQ(requests[i].clientId, expectedClients[i]);
        // A default SystemMessage gives the expected payload; for connects the process id goes in
        // at kConnectProcessIdOffset, so every other payload byte must equal the default.
        SystemMessage expectedPayload;
        if (requests[i].messageId == MsgConnect)
            WritePayload<uint32_t>(expectedPayload, uint32_t(getpid()), kConnectProcessIdOffset);
        EXPECT_EQ(std::memcmp(requests[i].payload, expectedPayload.payload, sizeof expectedPayload.payload), 0);
    }
    // The client id survives shut-down.
    EXPECT_EQ(VR_ClientID(), 42);
}

// One row of the first-reply table: the reply the fake sends to request 0, the result VR_Init must
// return, the line expected in the Qarnix category and, when non-null, a line expected in the
// Internal category.
struct FirstReplyCase {
    const char* name;
    std::function<std::optional<SystemMessage>()> firstStatusReply;
    EVRInitError expected;
    const char* logLine;        // category "Qarnix"
    const char* internalReport;  // category "Internal", or null
};

// Found by argument-dependent lookup, so gtest names a failing case by its name instead of dumping
// the std::function's bytes.
void PrintTo(const FirstReplyCase& c, std::ostream* os) { *os << c.name; }

class FirstReplyTest : public VRInitTest, public ::testing::WithParamInterface<FirstReplyCase> {};

TEST_P(FirstReplyTest, DecidesTheResult) {
    const FirstReplyCase& c = GetParam();
    // Only request 0 gets the case's reply; every later status request is answered ready with
    // status 1 and any other request with a connect reply giving id 3, so a case that keeps
    // polling can still finish.
    FakeSystem system([&](const SystemMessage& request, int index) -> std::optional<SystemMessage> {
        if (index == 0) return c.firstStatusReply();
        if (request.messageId == MsgVrStatus) return StatusReply(1);
        return test::ConnectReply(3);
    });
    EXPECT_EQ(VR_Init(), c.expected);
    EXPECT_TRUE(LogCapture::Has("Qarnix", c.logLine)) << LogCapture::All();
    if (c.internalReport) {
        EXPECT_TRUE(LogCapture::Has("Internal", c.internalReport)) << LogCapture::All();
    }
}

// Takes the message by value and returns the altered copy, so a reply built by StatusReply can be
// bent inline inside a lambda.
SystemMessage WithHeader(SystemMessage m, uint32_t header) {
    m.header = header;
    return m;
}
SystemMessage WithId(SystemMessage m, uint8_t id) {
    m.messageId = id;
    return m;
}

// NonZeroHeader and IdZero make VR_Init report a mismatch against an empty remote version and also
// log an Internal line. NoReply gives the same result with a different Qarnix line, and OtherId is
// not a failure at all.
INSTANTIATE_TEST_SUITE_P(
    VRInit, FirstReplyTest,
    ::testing::Values(
        FirstReplyCase{"OtherVersion", [] { return StatusReply(1, "v0.0.61"); }, VRInitError_VersionMismatch,
                       "SDK Version mismatch (v0.0.61 vs v0.0.62).", nullptr},
        // Eight bytes are compared: the terminator must match too.
        FirstReplyCase{"LongerVersion", [] { return StatusReply(1, "v0.0.62-beta"); }, VRInitError_VersionMismatch,
                       "SDK Version mismatch (v0.0.62-beta vs v0.0.62).", nullptr},
        FirstReplyCase{"NonZeroHeader", [] { return WithHeader(StatusReply(1), 1); }, VRInitError_VersionMismatch,
                       "SDK Version mismatch ( vs v0.0.62).", "\nInvalid message. SDK Version mismatch."},
        FirstReplyCase{"IdZero", [] { return WithId(StatusReply(1), 0); }, VRInitError_VersionMismatch,
                       "SDK Version mismatch ( vs v0.0.62).", "\nInvalid message. SDK Version mismatch."},
        FirstReplyCase{"NoReply", [] { return std::optional<SystemMessage>(); }, VRInitError_VersionMismatch,
                       "Invalid Message. SDK Version mismatch.", nullptr},
        // Another id counts as "not ready"; the next poll finds the system ready.
        FirstReplyCase{"OtherId", [] { return WithId(StatusReply(1), MsgHmdInfo); }, VRInitError_None,
                       "SDK Version: v0.0.62", "Message ID does not match payload"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter pairs a status byte with whether VR_Init must accept it as ready.
class StatusByteTest : public VRInitTest, public ::testing::WithParamInterface<std::pair<uint8_t, bool>> {};

TEST_P(StatusByteTest, ZeroAndFourAreNotReady) {
    const auto [status, ready] = GetParam();
    // Every status request gets the same byte, so a not-ready byte stays not ready for all 101
    // polls.
    FakeSystem system([status](const SystemMessage& request, int) -> std::optional<SystemMessage> {
        if (request.messageId == MsgVrStatus) return StatusReply(status);
        return test::ConnectReply(9);
    });
    // A ready byte is accepted on the first poll, so exactly one status request goes out before
    // the connect.
    if (ready) {
        EXPECT_EQ(VR_Init(), VRInitError_None);
        EXPECT_EQ(system.Requests(MsgVrStatus).size(), 1u);
    } else {
        EXPECT_EQ(VR_Init(), VRInitError_NotReady);
        // The first request and 100 retries.
        EXPECT_EQ(system.Requests(MsgVrStatus).size(), 101u);
        // Giving up on readiness stops start-up before any connect is sent.
        EXPECT_TRUE(system.Requests(MsgConnect).empty());
        EXPECT_TRUE(LogCapture::Has(
            "Qarnix", "VR status is not ready. Background Process took too long to return a valid VR Status."));
    }
}

// Besides the two not-ready bytes 0 and 4, the rows cover their neighbours and 255, the top of the
// byte range, all of which must count as ready.
INSTANTIATE_TEST_SUITE_P(VRInit, StatusByteTest,
                         ::testing::Values(std::pair<uint8_t, bool>{0, false}, std::pair<uint8_t, bool>{4, false},
                                           std::pair<uint8_t, bool>{1, true}, std::pair<uint8_t, bool>{2, true},
                                           std::pair<uint8_t, bool>{3, true}, std::pair<uint8_t, bool>{5, true},
                                           std::pair<uint8_t, bool>{255, true}),
                         [](const auto& info) {
                             // Builds test names such as Status4NotReady or Status255Ready.
                             return "Status" + std::to_string(info.param.first) +
                                    (info.param.second ? "Ready" : "NotReady");
                         });

// Indices count every request. Before readiness only status requests are sent, so index 100 is the
// hundredth retry, the last one the 100-retry timing allows; answering ready there must still
// succeed, with 101 status requests in all.
TEST_F(VRInitTest, ReadyOnTheLastPollStillSucceeds) {
    FakeSystem system([](const SystemMessage& request, int index) -> std::optional<SystemMessage> {
        if (request.messageId == MsgVrStatus) return StatusReply(index == 100 ? 1 : 4);
        return test::ConnectReply(11);
    });
    EXPECT_EQ(VR_Init(), VRInitError_None);
    EXPECT_EQ(system.Requests(MsgVrStatus).size(), 101u);
    EXPECT_EQ(VR_ClientID(), 11);
}

// Three connect replies that cannot give an id; start-up still succeeds with each of them, but the
// held client id stays 0.
TEST_F(VRInitTest, UnusableConnectRepliesGiveClientIdZero) {
    const std::function<std::optional<SystemMessage>()> replies[] = {
        [] { return StatusReply(1); },                            // another id
        [] { return WithHeader(test::ConnectReply(5), 1); },      // invalid
        [] { return std::optional<SystemMessage>(); },            // none: the status reply is checked again
    };
    for (const auto& connectReply : replies) {
        // A fresh fake for each reply; the lambda captures connectReply by reference, which stays
        // valid for the whole loop body.
        FakeSystem system([&](const SystemMessage& request, int) -> std::optional<SystemMessage> {
            if (request.messageId == MsgVrStatus) return StatusReply(1);
            return connectReply();
        });
        EXPECT_EQ(VR_Init(), VRInitError_None);
        EXPECT_EQ(VR_ClientID(), 0);
    }
}

// With no fake system, VR_Init fails with BackgroundProcess in both modes. The environment
// variable, not the SetUp call, decides where the "not installed" text goes: stderr when
// interactive, the "Qarnix SDK" log category otherwise.
TEST_F(VRInitTest, MissingBackgroundProcessThatCannotStart) {
    // No pipe, and the SDK tree has no bin/QarnixSystem.
    for (bool interactive : {true, false}) {
        SCOPED_TRACE(interactive);
        setenv("QARNIX_INTERACTIVE_MESSAGE_BOX", interactive ? "true" : "false", 1);
        // Without this clear, the second pass could pass on lines left over from the first.
        LogCapture::Clear();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(VR_Init(), VRInitError_BackgroundProcess);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(LogCapture::Has("Qarnix", "Failed to create process: ")) << LogCapture::All();
        EXPECT_TRUE(LogCapture::Has("Qarnix", "Could not connect to Background Process."));
        const char* text = "Qarnix SDK in not installed.";
        EXPECT_EQ(err.find(text) != std::string::npos, interactive) << err;
        EXPECT_EQ(LogCapture::Has("Qarnix SDK", text), !interactive);
    }
}

// Only the exact lowercase "false" turns the message box off; "False" still sends the text to
// stderr.
TEST_F(VRInitTest, InteractiveFlagIgnoresOtherSpellings) {
    setenv("QARNIX_INTERACTIVE_MESSAGE_BOX", "False", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(VR_Init(), VRInitError_BackgroundProcess);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Qarnix SDK in not installed."), std::string::npos);
}

// A path naming a regular file and an unset QARNIX_SDK both give SdkPathNotSet before any request
// reaches the fake system.
TEST_F(VRInitTest, DirectoriesMustExist) {
    FakeSystem system(test::ReadySystem(1));
    // A file is no SDK directory; an unset variable is none either.
    std::string file = (dirs_.root() / "file").string();
    // Creates an empty regular file at the path, so QARNIX_SDK can point at something that exists
    // but is no directory.
    FILE* f = fopen(file.c_str(), "w");
    fclose(f);
    setenv("QARNIX_SDK", file.c_str(), 1);
    EXPECT_EQ(VR_Init(), VRInitError_SdkPathNotSet);
    unsetenv("QARNIX_SDK");
    EXPECT_EQ(VR_Init(), VRInitError_SdkPathNotSet);
    EXPECT_TRUE(system.Requests().empty());
}

// The settings base is APPDATA when set and non-empty, else XDG_CONFIG_HOME, else HOME with
// "/.config" appended; for example, the third row gives "/h/.config/Qarnix/Settings/Devices/".
TEST_F(VRInitTest, ConfigBaseFallsBackFromAppDataToXdgToHome) {
    FakeSystem system(test::ReadySystem(1));
    struct Case {
        const char* appData;
        const char* xdgConfig;
        const char* home;
        const char* expectedBase;
    };
    const Case cases[] = {
        {"/a", "/x", "/h", "/a"},
        {"", "/x", "/h", "/x"},
        {nullptr, nullptr, "/h", "/h/.config"},
    };
    for (const Case& c : cases) {
        // A null value unsets the variable, so the fallback sees it as absent rather than empty,
        // which differs from the second row's empty APPDATA.
        auto set = [](const char* name, const char* value) {
            value ? setenv(name, value, 1) : unsetenv(name);
        };
        set("APPDATA", c.appData);
        set("XDG_CONFIG_HOME", c.xdgConfig);
        set("HOME", c.home);
        // No HMD settings file below these bases: start-up stops at it, the directories stay set.
        EXPECT_EQ(VR_Init(), VRInitError_SettingsNotFound);
        // VR_GetSettingsPath writes into a caller buffer; kMaxPath gives it room for the full
        // path.
        char path[kMaxPath];
        VR_GetSettingsPath(SettingsType_DevicesDirectory, path);
        EXPECT_EQ(std::string(path), std::string(c.expectedBase) + "/Qarnix/Settings/Devices/");
        VR_GetSettingsPath(SettingsType_SystemDirectory, path);
        EXPECT_EQ(std::string(path), std::string(c.expectedBase) + "/Qarnix/Settings/System/");
    }
}

}  // namespace
}  // namespace qarnix

namespace qarnix {
namespace {

// Fetches the background start-up entry through VR_GetGenericInterface and casts it to
// VRInitBackgroundFn; it must never send a request over the pipe, and it fails with SdkPathNotSet
// once QARNIX_SDK is gone.
TEST(VRInitBackground, SpeaksNoPipeAndNeedsTheDirectories) {
    test::TestDirs dirs;
    test::FakeSystem system(test::ReadySystem(1));
    EVRInitError error = EVRInitError(77);
    auto init = reinterpret_cast<VRInitBackgroundFn>(
        VR_GetGenericInterface(ComponentType_Logger, "VR_Init_Background", &error));
    ASSERT_NE(init, nullptr);
    // Whatever it makes of a missing settings.json, it never asks the pipe.
    EVRInitError result = init();
    // Only rules out the path error while the SDK directory still resolves; the result for a
    // missing settings.json is left open.
    EXPECT_NE(result, VRInitError_SdkPathNotSet);
    unsetenv("QARNIX_SDK");
    EXPECT_EQ(init(), VRInitError_SdkPathNotSet);
    EXPECT_TRUE(system.Requests().empty());
    // This test has no fixture, so it shuts the SDK down itself.
    VR_Shutdown();
}

}  // namespace
}  // namespace qarnix
