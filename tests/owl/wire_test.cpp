// The OWL wire format without sockets: header checksum, payload decoding with its
// bounds checks, option and table parsing, property merging and frame assembly.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "owl/info_tables.h"
#include "owl/item_builder.h"
#include "owl/options.h"
#include "owl/payload.h"
#include "owl/properties.h"
#include "owl/tables.h"

namespace OWL {
namespace {

TEST(OwlHeader, ChecksumCoversTheFirstEightBytesOnly) {
    uint8_t raw[kHeaderSize];
    // Every field gets a distinct value, so the round trip below checks each field's position in
    // the header.
    WriteHeader(raw, 0x1234, TypeId::Rigids, 0xA0B0C0D0, 0x1122334455667788);
    EXPECT_TRUE(HeaderChecksumValid(raw));
    uint8_t sum = 0;
    // The first eight bytes summed modulo 256 come to zero.
    for (int i = 0; i < 8; ++i) sum = uint8_t(sum + raw[i]);
    EXPECT_EQ(sum, 0);
    Header h = ReadHeader(raw);
    EXPECT_EQ(h.id, 0x1234);
    EXPECT_EQ(h.type, TypeId::Rigids);
    EXPECT_EQ(h.size, 0xA0B0C0D0u);
    EXPECT_EQ(h.time, 0x1122334455667788);

    // XOR with 0x5A always changes a byte. A change in the first eight bytes breaks the sum;
    // changes in later bytes do not affect validity.
    for (int byte = 0; byte < int(kHeaderSize); ++byte) {
        uint8_t changed[kHeaderSize];
        std::memcpy(changed, raw, kHeaderSize);
        changed[byte] ^= 0x5A;
        EXPECT_EQ(HeaderChecksumValid(changed), byte >= 8) << "byte " << byte;
    }
}

// Encodes records with the given data sizes, then overwrites the leading 4-byte count and trims
// cut bytes from the end, so the count and the length can disagree with the records.
std::vector<uint8_t> InputList(uint32_t count, const std::vector<uint32_t>& dataSizes, size_t cut = 0) {
    std::vector<Input> inputs;
    for (uint32_t n : dataSizes) {
        Input in;
        in.hwId = 0x7862656500000007ull;
        in.time = 42;
        in.data.assign(n, 0xAB);
        inputs.push_back(in);
    }
    std::vector<uint8_t> bytes;
    EncodeInputs(inputs, bytes);
    std::memcpy(bytes.data(), &count, sizeof(count));
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(cut), bytes.end());
    return bytes;
}

TEST(OwlPayload, InputListsAreCheckedAgainstTheirEnd) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
        size_t records;
    };
    // The last three cases show the count is checked against the actual bytes: 3 claimed with 2
    // present, 0xFFFFFFFF claimed with 1 present, and two bytes that cannot even hold the 4-byte
    // count.
    const Case cases[] = {
        {"empty list", InputList(0, {}), true, 0},
        {"two records", InputList(2, {3, 16}), true, 2},
        {"last record without data bytes", InputList(2, {4, 0}), true, 2},
        {"data bytes cut short", InputList(1, {8}, 1), false, 0},
        {"byte count field cut short", InputList(1, {0}, 2), false, 0},
        {"count larger than the records", InputList(3, {1, 1}), false, 0},
        {"huge count", InputList(0xFFFFFFFF, {1}), false, 0},
        {"no count at all", {0x01, 0x00}, false, 0},
    };
    for (const Case& c : cases) {
        Value v;
        EXPECT_EQ(DecodePayload(TypeId::Inputs, c.bytes.data(), c.bytes.size(), v), c.accepted) << c.what;
        if (c.accepted) {
            auto* inputs = std::get_if<std::vector<Input>>(&v);
            ASSERT_NE(inputs, nullptr) << c.what;
            EXPECT_EQ(inputs->size(), c.records) << c.what;
        }
    }
    Value v;
    // The second record has no data bytes, so it must decode with an empty data vector.
    auto bytes = InputList(2, {3, 0});
    ASSERT_TRUE(DecodePayload(TypeId::Inputs, bytes.data(), bytes.size(), v));
    auto& inputs = std::get<std::vector<Input>>(v);
    EXPECT_EQ(inputs[0].hwId, 0x7862656500000007ull);
    EXPECT_EQ(inputs[0].time, 42);
    EXPECT_EQ(inputs[0].data, std::vector<uint8_t>(3, 0xAB));
    EXPECT_TRUE(inputs[1].data.empty());
}

TEST(OwlPayload, ArbitraryBytesNeverReadPastThePayload) {
    // Valid lists cut at every length and with every byte flipped, then noise: each is
    // either decoded within its bytes or rejected (sanitizer builds check the reads).
    std::vector<uint8_t> valid = InputList(3, {5, 0, 9});
    // The fixed seed makes every run flip the same bits and produce the same noise.
    std::mt19937 random(7);
    for (size_t cut = 0; cut <= valid.size(); ++cut) {
        for (size_t flip = 0; flip < cut; ++flip) {
            std::vector<uint8_t> bytes(valid.begin(), valid.begin() + long(cut));
            // OR-ing with 1 keeps the XOR mask nonzero, so the chosen byte always changes.
            bytes[flip] ^= uint8_t(random() | 1);
            Value v;
            if (DecodePayload(TypeId::Inputs, bytes.data(), bytes.size(), v)) {
                // An accepted list must use every byte: a 4-byte count plus 28 bytes per record
                // plus its data. For sizes {5, 0, 9} that is 4 + 33 + 28 + 37 = 102.
                size_t total = 4;
                for (auto& in : std::get<std::vector<Input>>(v)) total += 28 + in.data.size();
                EXPECT_EQ(total, bytes.size());
            }
        }
    }
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> bytes(random() % 200);
        for (auto& b : bytes) b = uint8_t(random());
        // Type 200 is not one of the named types. The noise results are not checked; only the
        // reads are, under sanitizers.
        for (uint16_t type : {TypeId::Inputs, TypeId::Rigids, TypeId::Cameras, TypeId::Text, uint16_t(200)}) {
            Value v;
            DecodePayload(uint8_t(type), bytes.data(), bytes.size(), v);
        }
    }
}

TEST(OwlPayload, RecordListsMustHoldWholeRecords) {
    struct Case {
        uint8_t type;
        size_t size;
        bool accepted;
        size_t records;
    };
    // The accepted sizes imply record sizes: Rigids 48 (96 holds two; 95 and 100 do not divide),
    // Cameras 40, Planes 40, Peaks 32, and Int and Float 4 each.
    const Case cases[] = {
        {TypeId::Rigids, 0, true, 0},      {TypeId::Rigids, 96, true, 2},    {TypeId::Rigids, 95, false, 0},
        {TypeId::Rigids, 100, false, 0},   {TypeId::Cameras, 80, true, 2},   {TypeId::Cameras, 41, false, 0},
        {TypeId::Planes, 40, true, 1},     {TypeId::Peaks, 64, true, 2},     {TypeId::Markers, 33, false, 0},
        {TypeId::Int, 8, true, 2},         {TypeId::Int, 6, false, 0},       {TypeId::Float, 28, true, 7},
        {TypeId::Float, 3, false, 0},
    };
    // 128 zero bytes cover the largest size listed in the cases.
    std::vector<uint8_t> bytes(128, 0);
    for (const Case& c : cases) {
        Value v;
        EXPECT_EQ(DecodePayload(c.type, bytes.data(), c.size, v), c.accepted) << int(c.type) << " size " << c.size;
        if (!c.accepted) continue;
        size_t n = std::visit(
            [](const auto& x) -> size_t {
                // Alternatives that have a size() report their record count; any other alternative
                // counts as zero.
                if constexpr (requires { x.size(); }) return x.size();
                return 0;
            },
            v);
        EXPECT_EQ(n, c.records) << int(c.type);
    }
}

TEST(OwlPayload, RigidRecordLayout) {
    Rigid r;
    r.id = 7;
    r.flags = 1;
    r.time = 123456789;
    const float pose[7] = {1, 2, 3, 0.5f, 0.5f, 0.5f, 0.5f};
    std::memcpy(r.pose, pose, sizeof(pose));
    r.cond = 3.5f;
    std::vector<uint8_t> bytes;
    AppendRecords(std::vector<Rigid>{r}, bytes);
    // A Rigid record is 48 bytes: time at offset 8, the seven pose floats from offset 16, and cond
    // at 16 + 7 × 4 = 44.
    ASSERT_EQ(bytes.size(), 48u);
    float at16, at44;
    int64_t at8;
    std::memcpy(&at8, bytes.data() + 8, 8);
    std::memcpy(&at16, bytes.data() + 16, 4);
    std::memcpy(&at44, bytes.data() + 44, 4);
    EXPECT_EQ(at8, 123456789);
    EXPECT_EQ(at16, 1.0f);
    EXPECT_EQ(at44, 3.5f);
}

TEST(OwlOptions, NumbersMustBeEntirelyNumeric) {
    // An option's value is used only when it is entirely numeric; "25x", an empty value and an
    // absent key all fall back to the default 9.
    EXPECT_EQ(IntOption("timeout=250 x=1", "timeout", 9), 250);
    EXPECT_EQ(IntOption("timeout=25x", "timeout", 9), 9);
    EXPECT_EQ(IntOption("timeout=", "timeout", 9), 9);
    EXPECT_EQ(IntOption("other=1", "timeout", 9), 9);
    // List parsing drops entries that are not whole numbers of the list's type: "x" and "2.5" for
    // ints, "x" for floats.
    EXPECT_EQ(ParseIntList("1,x,3,2.5"), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(ParseFloatList("1,x,2.5"), (std::vector<float>{1.0f, 2.5f}));
    // A 0x prefix is accepted here, while a leading space or a minus sign makes the parse fail.
    EXPECT_EQ(ParseUnsigned("0x10", 0), 16u);
    EXPECT_FALSE(ParseUnsigned(" 1"));
    EXPECT_FALSE(ParseUnsigned("-1"));
}

TEST(OwlTables, NamesWithFlagsAndLevels) {
    NameTable t;
    // Only well-formed entries gain names. A word without '=', two '=' signs, non-numeric flags
    // and index 70000 leave no entry that find or idOf returns.
    t.fill(SplitWords("0=internal 3=frequency,1,3 bad 5=a=b 70000=huge 2=x,y 4=done,2"));
    EXPECT_EQ(t.idOf("frequency"), 3);
    EXPECT_EQ(t.find(3)->a, 1u);
    EXPECT_EQ(t.find(3)->b, 3u);
    EXPECT_EQ(t.find(4)->a, 2u);
    EXPECT_EQ(t.find(2), nullptr);  // malformed flags
    EXPECT_EQ(t.find(5), nullptr);  // two '='
    EXPECT_EQ(t.idOf("huge"), kNoId);
    EXPECT_EQ(t.idOf("missing"), kNoId);
    EXPECT_EQ(t.size(), 5u);
    // An index that already has a name only takes new flags.
    t.fill(SplitWords("3=other,7,1"));
    EXPECT_EQ(t.find(3)->name, "frequency");
    EXPECT_EQ(t.find(3)->b, 1u);
}

TEST(OwlTables, DeviceTableAndStatus) {
    std::vector<DeviceInfo> devices;
    // id=16 in decimal is the same hardware id as 0x10, so the third entry updates the first
    // device; its empty type field keeps "camera", and its options become "c=3". The "id=1,2"
    // entry leaves no device.
    ApplyDeviceTable(SplitWords("id=0x10,1,camera,1 a=1 b=2 id=1,2 dropped id=16,3,,cam3 c=3"), devices);
    ASSERT_EQ(devices.size(), 1u);  // 0x10 and 16 are the same hardware id
    EXPECT_EQ(devices[0].hwId, 16u);
    EXPECT_EQ(devices[0].id, 3u);
    EXPECT_EQ(devices[0].type, "camera");  // an empty field keeps the text
    EXPECT_EQ(devices[0].name, "cam3");
    EXPECT_EQ(devices[0].options, "c=3");

    // Each status entry is id=hardware,time, followed by its status words. 0x20 is unknown, so it
    // is added with an empty status; "id=0x30", which has no time, adds nothing.
    ApplyDeviceStatus(SplitWords("id=0x10,-5 rfid=1 ok=1 id=0x20,7 id=0x30 lost"), devices);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].time, -5);
    EXPECT_EQ(devices[0].status, "rfid=1 ok=1");
    EXPECT_EQ(devices[1].hwId, 0x20u);
    EXPECT_EQ(devices[1].status, "");
}

TEST(OwlTables, LargeDeviceTablesMergeEachIdOnce) {
    // A server may describe tens of thousands of devices in one message.
    constexpr int kDevices = 90000;
    std::string table, status;
    for (int i = 0; i < kDevices; ++i) {
        table += "id=" + std::to_string(i) + ",1,camera,c ";
        status += "id=" + std::to_string(kDevices - 1 - i) + "," + std::to_string(i) + " ok ";
    }
    std::vector<DeviceInfo> devices;
    ApplyDeviceTable(SplitWords(table), devices);
    ApplyDeviceStatus(SplitWords(status), devices);
    ASSERT_EQ(devices.size(), size_t(kDevices));
    EXPECT_EQ(devices.front().hwId, 0u);
    EXPECT_EQ(devices.front().time, kDevices - 1);
    EXPECT_EQ(devices.back().status, "ok");
}

TEST(OwlProperties, MergingFollowsTheStoredType) {
    struct Case {
        const char* key;
        const char* value;
        uint16_t type;
        bool merged;
    };
    // Keys that already exist keep their stored type; new keys get a type from the value: ints,
    // floats when floats outnumber ints, and text when the value has no numbers.
    const Case cases[] = {
        {"opened", "1", TypeId::Int, true},            // holds ints
        {"frequency", "480", TypeId::Float, true},     // holds floats
        {"name", "12", TypeId::Text, true},            // holds text
        {"newint", "1,2", TypeId::Int, true},          // absent: ints
        {"newfloat", "1.5", TypeId::Float, true},      // more floats than ints
        {"newtext", "abc", TypeId::Text, true},        // no numbers
        {"cameras", "3", TypeId::Cameras, false},      // a camera list cannot take a number
    };
    Properties p;
    p.setDefaults();
    std::ostringstream warnings;
    for (const Case& c : cases) {
        // The cameras case returns false and writes the warning checked at the end, yet the
        // property keeps its Cameras type.
        EXPECT_EQ(p.merge(c.key, c.value, warnings), c.merged) << c.key;
        ASSERT_NE(p.find(c.key), nullptr) << c.key;
        EXPECT_EQ(p.find(c.key)->type, c.type) << c.key;
    }
    EXPECT_EQ(p.number("opened"), 1);
    EXPECT_EQ(p.number("frequency"), 480);
    // "name" holds the text "12", so number() reads it as 0 rather than parsing the text.
    EXPECT_EQ(p.number("name"), 0);
    EXPECT_EQ(warnings.str(), "warning: cameras: failed to set property: 3\n");
}

TEST(OwlProperties, FloatsBeyondTheIntRangeReadAsZero) {
    const struct {
        const char* value;
        int number;
    } cases[] = {{"1.0", 1}, {"-2.5", -2}, {"3e9", 0}, {"-3e9", 0}, {"nan", 0}, {"inf", 0}, {"2147483520.0", 2147483520}};
    Properties p;
    p.setDefaults();
    std::ostringstream warnings;
    for (const auto& c : cases) {
        ASSERT_TRUE(p.merge("initialized", c.value, warnings)) << c.value;
        EXPECT_EQ(p.number("initialized"), c.number) << c.value;
    }
}

class OwlItemBuilder : public ::testing::Test {
protected:
    // Builds a header whose size is the payload length and hands it to the builder, which appends
    // each finished item to queue.
    void Message(uint16_t id, uint8_t type, int64_t time, const std::vector<uint8_t>& payload = {}) {
        Header h;
        h.id = id;
        h.type = type;
        h.size = uint32_t(payload.size());
        h.time = time;
        builder.build(h, payload.data(), queue);
    }
    void Rigids(uint8_t frameId, int64_t time, uint32_t trackerId) {
        Rigid r;
        r.id = trackerId;
        std::vector<uint8_t> payload;
        AppendRecords(std::vector<Rigid>{r}, payload);
        // The frame id goes in the high byte and member id 17 in the low byte; frame 20 gives
        // 0x1411.
        Message(uint16_t(frameId << 8 | 17), TypeId::Rigids, time, payload);
    }
    ItemBuilder builder;
    std::deque<Item> queue;
};

TEST_F(OwlItemBuilder, MembersOfAnotherFrameDiscardTheCollectedOnes) {
    Rigids(20, 100, 1);
    // A member with the same frame id but a new time discards tracker 1, which was collected at
    // time 100, leaving trackers 2 and 3.
    Rigids(20, 101, 2);  // same frame id, new time
    Rigids(20, 101, 3);
    Message(20, TypeId::Frame, 101);
    ASSERT_EQ(queue.size(), 1u);
    const Frame& members = *queue[0].members();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].id, 17);
    EXPECT_EQ(members[0].get<std::vector<Rigid>>()->front().id, 2u);
    EXPECT_EQ(queue[0].id, 20);
    EXPECT_EQ(queue[0].time, 101);
    EXPECT_EQ(builder.latestTime(), 101);
}

TEST_F(OwlItemBuilder, FrameEndWithAnotherTimeIsStandaloneAndTheFrameStaysOpen) {
    Rigids(20, 100, 1);
    // An end at time 99 does not match the open frame at 100, so it is queued as a standalone
    // empty frame; tracker 1 stays collected and joins tracker 2 in the next frame.
    Message(20, TypeId::Frame, 99);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_TRUE(queue[0].members()->empty());
    Rigids(20, 100, 2);
    Message(20, TypeId::Frame, 100);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[1].members()->size(), 2u);
}

TEST_F(OwlItemBuilder, AFrameKeepsAtMostOneMemberPerMemberId) {
    // kMaxFrameMembers + 10 members are sent, but the frame keeps only kMaxFrameMembers of them,
    // and the last kept is tracker kMaxFrameMembers − 1.
    for (size_t i = 0; i < kMaxFrameMembers + 10; ++i) Rigids(20, 100, uint32_t(i));
    Message(20, TypeId::Frame, 100);
    ASSERT_EQ(queue.size(), 1u);
    const Frame& members = *queue[0].members();
    ASSERT_EQ(members.size(), kMaxFrameMembers);
    EXPECT_EQ(members.back().get<std::vector<Rigid>>()->front().id, kMaxFrameMembers - 1);
}

TEST_F(OwlItemBuilder, UndecodableItemsAreDropped) {
    // 47 bytes is not a whole 48-byte Rigid record, and an input list claiming 9 records with none
    // present is rejected; the member in frame 20 is dropped the same way, so the frame ends up
    // empty.
    Message(5, TypeId::Rigids, -1, std::vector<uint8_t>(47));
    Message(5, TypeId::Inputs, -1, {9, 0, 0, 0});
    Message(uint16_t(20 << 8 | 18), TypeId::Inputs, 1, {9, 0, 0, 0});
    Message(20, TypeId::Frame, 1);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_TRUE(queue[0].members()->empty());
}

TEST_F(OwlItemBuilder, StreamingModeAnnouncements) {
    auto mode = [&](uint16_t id, uint8_t type, std::vector<uint8_t> payload) {
        Message(id, type, -1, payload);
        return builder.takeStreamingMode();
    };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // The Initialize and Done texts announce a mode: "0,1" gives its first value, 0, while "x"
    // gives none. Id 7 announces nothing. A Streaming Int payload announces a mode only when it
    // holds exactly one value.
    EXPECT_EQ(mode(kInitializeId, TypeId::Text, text("initialized=1 streaming=3")), 3);
    EXPECT_EQ(mode(kDoneId, TypeId::Text, text("streaming=0,1")), 0);
    EXPECT_EQ(mode(kDoneId, TypeId::Text, text("streaming=x")), std::nullopt);
    EXPECT_EQ(mode(7, TypeId::Text, text("streaming=3")), std::nullopt);
    EXPECT_EQ(mode(kStreamingId, TypeId::Int, {2, 0, 0, 0}), 2);
    EXPECT_EQ(mode(kStreamingId, TypeId::Int, {2, 0, 0, 0, 1, 0, 0, 0}), std::nullopt);
}

}  // namespace
}  // namespace OWL
