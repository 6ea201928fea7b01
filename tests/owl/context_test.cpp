// The OWL context against the server simulator over loopback: the open, initialize
// and done handshakes with their time-outs and busy cases, server errors, the
// command texts and permissions, frames, and a connection that drops.
#include <gtest/gtest.h>

#include <cstring>

#include "owl/context.h"
#include "owl/payload.h"
#include "owl/texts.h"
#include "tests/owl/owl_test_util.h"
#include "tests/owl/sim_fixture.h"

namespace qarnix::owltest {
namespace {

class OwlContext : public ::testing::Test {
protected:
    void Start(owlsim::ServerConfig config = {}) {
        // Turning streaming off leaves frames and text messages to what each test sends.
        config.autoStream = false;
        server = StartServer(config);
        ASSERT_TRUE(server);
        name = ServerName(*server);
    }
    void SetUp() override { Start(); }
    void OpenAndInitialize(const std::string& options = "streaming=1") {
        // Return values: 1 means done, 0 means still pending (a timeout of 0), and -1 means failed
        // with lastError set.
        ASSERT_EQ(context.open(name), 1) << context.lastError();
        ASSERT_EQ(context.initialize(options), 1) << context.lastError();
    }
    // Returns the text of the last matching command, or an empty string if none was recorded.
    std::string LastCommandText(const std::string& command) {
        std::string text;
        for (auto& c : server->Commands())
            if (c.name == command) text = c.text;
        return text;
    }
    size_t CommandCount(const std::string& command) {
        size_t n = 0;
        for (auto& c : server->Commands()) n += c.name == command;
        return n;
    }
    std::unique_ptr<owlsim::OwlServer> server;
    std::string name;
    OWL::Context context;
};

TEST_F(OwlContext, OpenInitializeDoneClose) {
    EXPECT_FALSE(context.isOpen());
    // initialize on an unopened context fails at once with -1.
    EXPECT_EQ(context.initialize(), -1);  // nothing opened yet
    ASSERT_EQ(context.open(name), 1) << context.lastError();
    EXPECT_TRUE(context.isOpen());
    EXPECT_EQ(context.open(name), 1);  // already open
    // Opening sends an internal command with protocol=2 before anything else the test checks.
    ASSERT_TRUE(server->WaitForCommand("internal"));
    EXPECT_EQ(LastCommandText("internal"), "protocol=2");
    EXPECT_EQ(context.propertyNumber("maxfrequency"), 960);

    ASSERT_EQ(context.initialize("streaming=1"), 1) << context.lastError();
    // The three event options are placed before the caller's options.
    EXPECT_EQ(LastCommandText("initialize"), "event.raw=1 event.markers=1 event.rigids=1 streaming=1");
    EXPECT_EQ(context.propertyNumber("initialized"), 1);
    EXPECT_EQ(context.streaming(), 1);
    EXPECT_EQ(context.property("frequency")->type, OWL::TypeId::Float);
    EXPECT_EQ(context.property("timebase")->get<std::vector<int32_t>>()->size(), 2u);
    EXPECT_EQ(context.property("initializing"), nullptr);

    ASSERT_EQ(context.done(), 1) << context.lastError();
    EXPECT_EQ(context.propertyNumber("initialized"), 0);
    EXPECT_EQ(context.streaming(), 0);
    // A second done after the run has ended still reports 1.
    EXPECT_EQ(context.done(), 1);  // nothing left to end
    EXPECT_TRUE(context.close());
    EXPECT_FALSE(context.isOpen());
    EXPECT_EQ(context.done(), -1);
    EXPECT_EQ(context.lastError(), OWL::Text::kClosedContext);
    // A closed context opens afresh.
    ASSERT_EQ(context.open(name), 1) << context.lastError();
    // The reopened context is the server's only client, so the closed connection really went away.
    EXPECT_TRUE(server->WaitUntil([&] { return server->ClientCount() == 1; }));
}

TEST_F(OwlContext, OpenWithZeroTimeoutIsPendingUntilTheServerSaysOpened) {
    server->SetSilentOpen(true);
    // With timeout=0, open returns 0 and the handshake keeps waiting. The second open call below
    // completes that same pending open once the hello arrives.
    EXPECT_EQ(context.open(name, "timeout=0"), 0);
    EXPECT_FALSE(context.isOpen());
    ASSERT_TRUE(server->WaitUntil([&] { return server->ClientCount() == 1; }));
    server->SendHello();
    EXPECT_EQ(context.open(name, "timeout=5000000"), 1) << context.lastError();
    EXPECT_TRUE(context.isOpen());
}

TEST_F(OwlContext, OpenTimesOutWhenTheServerStaysSilent) {
    server->SetSilentOpen(true);
    EXPECT_EQ(context.open(name, "timeout=100000"), -1);
    EXPECT_EQ(context.lastError(), OWL::Text::kConnectionTimedOut);
    EXPECT_FALSE(context.isOpen());
}

TEST_F(OwlContext, ErrorEventEndsTheOpenWait) {
    server->SetSilentOpen(true);
    ASSERT_EQ(context.open(name, "timeout=0"), 0);
    ASSERT_TRUE(server->WaitUntil([&] { return server->ClientCount() == 1; }));
    // A fatal error event ends the pending open, and its text becomes lastError.
    server->SendError(true, "fatal: no license");
    EXPECT_EQ(context.open(name, "timeout=5000000"), -1);
    EXPECT_EQ(context.lastError(), "fatal: no license");
}

TEST_F(OwlContext, FatalDuringInitializeEndsItAtOnce) {
    ASSERT_EQ(context.open(name), 1);
    server->SetFatalOnInitialize(true);
    // The fatal reply ends the wait at once despite the long timeout. Both the initialized and the
    // initializing state are cleared, so a later initialize can succeed.
    EXPECT_EQ(context.initialize("timeout=5000000"), -1);
    EXPECT_EQ(context.lastError(), "fatal: simulated server failure");
    EXPECT_EQ(context.propertyNumber("initialized"), 0);
    EXPECT_EQ(context.property("initializing"), nullptr);
    server->SetFatalOnInitialize(false);
    EXPECT_EQ(context.initialize(), 1) << context.lastError();
}

TEST_F(OwlContext, SlaveRefusedThenMaster) {
    ASSERT_EQ(context.open(name), 1);
    server->SetRefuseSlave(true);
    EXPECT_EQ(context.initialize("slave=2"), -1);
    EXPECT_NE(context.lastError().find("slave"), std::string::npos) << context.lastError();
    EXPECT_EQ(context.initialize("slave=0"), 1) << context.lastError();
    EXPECT_EQ(context.propertyNumber("slave"), 0);
}

TEST_F(OwlContext, BusyWhileInitializingOrFlushing) {
    ASSERT_EQ(context.open(name), 1);
    server->SetHoldReplies(true);
    // With replies held, initialize returns 0 and stays pending. A done in the meantime is refused
    // as busy with 0.
    EXPECT_EQ(context.initialize("timeout=0"), 0);
    EXPECT_EQ(context.propertyNumber("initializing"), 1);
    EXPECT_EQ(context.done(), 0);
    EXPECT_EQ(context.lastError(), OWL::Text::kBusy);
    server->SetHoldReplies(false);
    EXPECT_EQ(context.initialize(), 1) << context.lastError();
    // The later initialize finishes the pending one instead of sending a second command.
    EXPECT_EQ(CommandCount("initialize"), 1u);  // the waiting call did not send again

    server->SetHoldReplies(true);
    EXPECT_EQ(context.done("timeout=0"), 0);
    EXPECT_EQ(context.propertyNumber("flushing"), 1);
    // The same rule applies in reverse: while done is flushing, initialize is busy.
    EXPECT_EQ(context.initialize(), 0);
    EXPECT_EQ(context.lastError(), OWL::Text::kBusy);
    server->SetHoldReplies(false);
    EXPECT_EQ(context.done(), 1) << context.lastError();
    EXPECT_EQ(CommandCount("done"), 1u);
    EXPECT_EQ(context.property("flushing"), nullptr);
}

TEST_F(OwlContext, InitializeAndDoneTimeOut) {
    ASSERT_EQ(context.open(name), 1);
    server->SetHoldReplies(true);
    // A timed-out initialize reports kConnectionTimedOut, while a timed-out done reports
    // kTimedOut. Both leave no pending state behind.
    EXPECT_EQ(context.initialize("timeout=50000"), -1);
    EXPECT_EQ(context.lastError(), OWL::Text::kConnectionTimedOut);
    server->SetHoldReplies(false);
    ASSERT_EQ(context.initialize(), 1) << context.lastError();
    server->SetHoldReplies(true);
    EXPECT_EQ(context.done("timeout=50000"), -1);
    EXPECT_EQ(context.lastError(), OWL::Text::kTimedOut);
    EXPECT_EQ(context.property("flushing"), nullptr);
}

TEST_F(OwlContext, CommandTexts) {
    OpenAndInitialize();
    struct Case {
        std::function<bool(OWL::Context&)> call;
        const char* command;
        const char* text;
    };
    std::vector<OWL::MarkerInfo> markers(2);
    // The MarkerInfo fields, in the order given here, come out as mid, tid, name and options. The
    // second marker, with an empty name and no options, is sent as name=1 with nothing after it.
    markers[0] = {0, 5, "m0", "pos=1,2.5,-3"};
    markers[1] = {1, 5, "", ""};
    const Case cases[] = {
        {[](OWL::Context& c) { return c.createTracker(5, "rigid", ""); }, "createtracker", "id=5 type=rigid name=5"},
        {[](OWL::Context& c) { return c.createTracker(6, "rigid", "head", "a=1"); }, "createtracker",
         "id=6 type=rigid name=head a=1"},
        {[&](OWL::Context& c) { return c.assignMarkers(markers); }, "assignmarker",
         "tid=5 mid=0 name=m0 pos=1,2.5,-3 tid=5 mid=1 name=1"},
        {[](OWL::Context& c) { return c.destroyTracker(6); }, "destroytracker", "id=6"},
        {[](OWL::Context& c) { return c.filter(2, "default_filter"); }, "filter", "filter=default_filter period=2"},
        {[](OWL::Context& c) { return c.filter(1, "f", "alpha=0.5"); }, "filter", "filter=f period=1 alpha=0.5"},
    };
    // The recorded command count is kept so each case waits for its own new command, not an
    // earlier one.
    size_t count = server->Commands().size();
    for (const Case& c : cases) {
        ASSERT_TRUE(c.call(context)) << c.text << ": " << context.lastError();
        ASSERT_TRUE(server->WaitUntil([&] { return server->Commands().size() > count; })) << c.text;
        count = server->Commands().size();
        EXPECT_EQ(server->Commands().back().name, c.command);
        EXPECT_EQ(server->Commands().back().text, c.text);
    }
    ASSERT_TRUE(context.frequency(480.0f)) << context.lastError();
    ASSERT_TRUE(server->WaitForCommand("frequency"));
    EXPECT_EQ(server->Commands().back().floats, std::vector<float>{480.0f});
    // The server answers with a frequency event, and only then does the frequency property read
    // 480.
    EXPECT_NE(WaitEventNamed(context, "frequency"), nullptr);
    EXPECT_EQ(context.propertyNumber("frequency"), 480);

    EXPECT_TRUE(context.done("keepalive=1"));
    EXPECT_EQ(LastCommandText("done"), "keepalive=1");
}

TEST_F(OwlContext, EmptyMarkerListIsNotSent) {
    OpenAndInitialize();
    // An empty list is refused on the client side. The later destroytracker proves nothing was
    // queued before it.
    EXPECT_FALSE(context.assignMarkers({}));
    ASSERT_TRUE(context.destroyTracker(1));
    ASSERT_TRUE(server->WaitForCommand("destroytracker"));
    EXPECT_EQ(CommandCount("assignmarker"), 0u);
}

TEST_F(OwlContext, SlavesMayNotSendMasterCommands) {
    OpenAndInitialize("slave=2");
    EXPECT_EQ(context.propertyNumber("slave"), 2);
    // At slave level 2, master commands fail locally with kPermissionDenied, while done is still
    // allowed.
    EXPECT_FALSE(context.frequency(100.0f));
    EXPECT_EQ(context.lastError(), OWL::Text::kPermissionDenied);
    EXPECT_FALSE(context.createTracker(1, "rigid"));
    EXPECT_EQ(context.lastError(), OWL::Text::kPermissionDenied);
    EXPECT_EQ(context.done(), 1) << context.lastError();

    // A new connection does not inherit the slave level of the old one.
    EXPECT_TRUE(context.close());
    // close resets the slave property, so the fresh connection may send master commands again.
    EXPECT_EQ(context.propertyNumber("slave"), 0);
    ASSERT_EQ(context.open(name), 1) << context.lastError();
    EXPECT_TRUE(context.frequency(100.0f)) << context.lastError();
}

TEST(OwlContextVocabulary, CommandsMissingFromTheNameTableAreRefused) {
    owlsim::ServerConfig config;
    config.autoStream = false;
    // The table lacks the tracker and frequency commands, so createTracker fails with the error
    // text checked below.
    config.nameTable = "table=names 0=internal 1=error 2=fatal 4=initialize 5=done 6=streaming";
    auto server = StartServer(config);
    ASSERT_TRUE(server);
    OWL::Context context;
    ASSERT_EQ(context.open(ServerName(*server)), 1) << context.lastError();
    EXPECT_FALSE(context.createTracker(1, "rigid"));
    EXPECT_EQ(context.lastError(), "error: invalid command id: 65535");
    // A context that was never opened refuses commands too.
    EXPECT_FALSE(OWL::Context().frequency(1.0f));  // never opened
}

TEST_F(OwlContext, FramesCarryNamedMembersOnlyDuringARun) {
    ASSERT_EQ(context.open(name), 1);
    OWL::Rigid r;
    r.id = 3;
    r.time = 7;
    r.cond = 2;
    // The lambda is called on the spot to build the frame bytes. The frame is sent before
    // initialize, which the context drops.
    server->SendTcp([&] {
        std::vector<uint8_t> out;
        owlsim::AppendFrame(out, 7, {r}, {});
        return out;
    }());
    // Frames before the run are dropped: the text sent after the frame comes first.
    server->SendTcp(TextMessage(owlsim::kOptions, "after=1"));
    // Skips any "done" event so that the first other event can be checked.
    const OWL::Item* first = WaitEvent(context, [](const OWL::Item& e) { return e.name != "done"; });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "options");
    ASSERT_EQ(context.initialize("streaming=1"), 1);
    server->SendFrame(8, {r});
    // After initialize, the frame arrives with its rigid list as its only member.
    const OWL::Item* frame = WaitEvent(context, [](const OWL::Item& e) { return e.type == OWL::TypeId::Frame; });
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->name, "frame");
    EXPECT_EQ(frame->typeName, "frame");
    EXPECT_EQ(frame->time, 8);
    ASSERT_EQ(frame->members()->size(), 1u);
    const OWL::Item& m = frame->members()->front();
    EXPECT_EQ(m.name, "rigids");
    EXPECT_EQ(m.typeName, "rigids");
    EXPECT_EQ(m.get<std::vector<OWL::Rigid>>()->front().id, 3u);
}

TEST_F(OwlContext, FramesAreAssembledByIdAndTimeOverTheStream) {
    OpenAndInitialize("streaming=2");  // frames by TCP
    // Builds one frame member: the message id puts kFrame in the high byte and kRigids in the low
    // byte.
    auto rigids = [](int64_t time, uint32_t id) {
        OWL::Rigid r;
        r.id = id;
        std::vector<uint8_t> payload, out;
        OWL::AppendRecords(std::vector<OWL::Rigid>{r}, payload);
        owlsim::AppendMessage(out, uint16_t(owlsim::kFrame << 8 | owlsim::kRigids), OWL::TypeId::Rigids, time,
                              payload.data(), uint32_t(payload.size()));
        return out;
    };
    // A frame end is a kFrame message with no payload that carries only its time.
    auto end = [](int64_t time) {
        std::vector<uint8_t> out;
        owlsim::AppendMessage(out, owlsim::kFrame, OWL::TypeId::Frame, time, nullptr, 0);
        return out;
    };
    // A member of time 1, one of time 2 (the first is discarded), a frame end of another
    // time (standalone, the frame stays open), then the frame's own end.
    for (auto bytes : {rigids(1, 10), rigids(2, 20), end(3), rigids(2, 21), end(2)}) server->SendTcp(bytes);
    auto isFrame = [](const OWL::Item& e) { return e.type == OWL::TypeId::Frame; };
    const OWL::Item* stray = WaitEvent(context, isFrame);
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->time, 3);
    EXPECT_TRUE(stray->members()->empty());
    const OWL::Item* frame = WaitEvent(context, isFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->time, 2);
    ASSERT_EQ(frame->members()->size(), 2u);
    EXPECT_EQ((*frame->members())[0].get<std::vector<OWL::Rigid>>()->front().id, 20u);
    EXPECT_EQ((*frame->members())[1].get<std::vector<OWL::Rigid>>()->front().id, 21u);
}

TEST_F(OwlContext, InputListsAtTheirBounds) {
    OpenAndInitialize();
    auto inputs = [](uint32_t claimedCount, std::vector<size_t> dataSizes) {
        std::vector<OWL::Input> list;
        for (size_t n : dataSizes) list.push_back(OWL::Input{0x7862656500000001ull, 0, 5, std::vector<uint8_t>(n, 7)});
        std::vector<uint8_t> payload, out;
        OWL::EncodeInputs(list, payload);
        // Overwrites the leading record count of the encoded payload with the claimed count, so
        // the count can disagree with the records actually present.
        std::memcpy(payload.data(), &claimedCount, sizeof(claimedCount));
        owlsim::AppendMessage(out, owlsim::kInputs, OWL::TypeId::Inputs, 5, payload.data(), uint32_t(payload.size()));
        return out;
    };
    server->SendTcp(inputs(3, {2, 2}));  // claims a record it does not hold: dropped
    server->SendTcp(inputs(2, {4, 0}));  // the last record without data bytes: kept
    const OWL::Item* e = WaitEventNamed(context, "inputs");
    ASSERT_NE(e, nullptr);
    auto& list = *e->get<std::vector<OWL::Input>>();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].data.size(), 4u);
    EXPECT_TRUE(list[1].data.empty());
    // The dropped list does not close the connection.
    EXPECT_TRUE(context.isOpen());
}

TEST_F(OwlContext, DeviceTablesBecomeDeviceInfoEvents) {
    owlsim::ServerConfig config;
    owlsim::SimCamera cam;
    cam.record.id = 0;
    cam.rfid = true;
    config.script.cameras = {cam};
    Start(config);
    OpenAndInitialize();
    const OWL::Item* info = nullptr;
    // The device table arrives first and its status second; only the second event is checked
    // below.
    for (int i = 0; i < 2; ++i) {  // the table, then its status
        info = WaitEvent(context, [](const OWL::Item& e) { return e.type == OWL::TypeId::DeviceInfo; });
        ASSERT_NE(info, nullptr);
    }
    // The single scripted camera with rfid set shows up as device "1" with status rfid=1.
    auto& devices = *info->get<std::vector<OWL::DeviceInfo>>();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].type, "camera");
    EXPECT_EQ(devices[0].name, "1");
    EXPECT_EQ(devices[0].status, "rfid=1");
    EXPECT_EQ(context.property("deviceinfo")->get<std::vector<OWL::DeviceInfo>>()->size(), 1u);
}

TEST_F(OwlContext, DroppedConnectionClosesTheContext) {
    OpenAndInitialize();
    server->DropConnections();
    EXPECT_TRUE(WaitClosed(context));
    // Events that arrived before the drop are handed out first. Only after that does nextEvent(0)
    // return null.
    Drain(context);  // what had arrived is still handed out
    EXPECT_EQ(context.nextEvent(0), nullptr);
    // Every call on the closed context fails with kClosedContext until it is closed and opened
    // again.
    EXPECT_EQ(context.initialize(), -1);
    EXPECT_EQ(context.lastError(), OWL::Text::kClosedContext);
    EXPECT_FALSE(context.frequency(1.0f));
    context.close();
    // And it can connect again.
    EXPECT_EQ(context.open(name), 1) << context.lastError();
}

}  // namespace
}  // namespace qarnix::owltest
