// The PhaseSpace trackers files and Lighthouse serial files, read from real files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "qarnix/tracking_setup.h"
#include "tests/tracking/test_env.h"
#include "tracking/tracking_config_files.h"

namespace qarnix {
namespace {

// QARNIX_TEST_DATA_DIR comes from the build as a compile definition.
const std::string kDataDir = std::string(QARNIX_TEST_DATA_DIR) + "/tracking/";
// The category the config-file loaders log under.
constexpr const char* kUtils = "Tracking Utils";

struct OptionsCase {
    const char* text;
    bool ok;
    float position[3];
};

// Only lowercase "pos=" at the very start followed by exactly three finite numbers passes; spaces
// around a number are allowed, as in "-1.5, 2e1 ,0.25", while nan, out-of-range values and
// trailing commas fail.
TEST(MarkerOptions, OnlyPosWithThreeNumbers)
{
    const OptionsCase cases[] = {
        {"pos=1,2,3", true, {1, 2, 3}},
        {"pos=-1.5, 2e1 ,0.25", true, {-1.5f, 20, 0.25f}},
        {"pos=1,2", false, {}},
        {"pos=1,2,3,4", false, {}},
        {"pos=1,2,3,", false, {}},
        {"pos=1,,3", false, {}},
        {"pos=a,2,3", false, {}},
        {"pos=1x,2,3", false, {}},
        {"pos=nan,2,3", false, {}},
        {"pos=1e99,2,3", false, {}},
        {"position=1,2,3", false, {}},
        {"Pos=1,2,3", false, {}},
        {" pos=1,2,3", false, {}},
        {"pos 1,2,3", false, {}},
        {"pos=", false, {}},
        {"", false, {}},
    };
    for (const OptionsCase& c : cases) {
        // The -7 sentinel proves a failed parse writes nothing into position, not even the numbers
        // it read before failing.
        float position[3] = {-7, -7, -7};
        EXPECT_EQ(ParseMarkerOptions(c.text, position), c.ok) << '"' << c.text << '"';
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(position[i], c.ok ? c.position[i] : -7.0f) << '"' << c.text << '"';
        }
    }
}

// The tracker id from the file's tracker entry, 3 here, is copied into every marker.
TEST(TrackersFile, GoodFileFillsMarkersInOrder)
{
    test::LogCapture log;
    RigidBodyMarker markers[kMaxRigidBodyMarkers];
    uint32_t count = 0;
    ASSERT_TRUE(PhaseSpaceRigidBodyMarkersFromConfigFile((kDataDir + "trackers_good.json").c_str(), markers, count));
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(markers[0].name, "front-left");
    EXPECT_STREQ(markers[2].name, "top");
    EXPECT_EQ(markers[2].markerId, 7);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(markers[i].trackerId, 3u);
    EXPECT_EQ(markers[0].position[0], -42.5f);
    EXPECT_EQ(markers[1].position[2], -80.0f);
    EXPECT_EQ(markers[2].position[1], 55.25f);
}

struct BadFileCase {
    const char* file;
    const char* level;    // null: no log line expected
    const char* message;  // "%s" stands for the loader's name
    uint32_t filledCount;
};

TEST(TrackersFile, BadFilesFailTheLoad)
{
    // filledCount is how many markers were stored before the load failed: the file with a wrong
    // option fails after its first marker, while JSON and lookup errors stop before any.
    const BadFileCase cases[] = {
        {"trackers_two_numbers.json", nullptr, nullptr, 3},
        {"trackers_wrong_option.json", nullptr, nullptr, 1},
        {"trackers_marker_without_name.json", nullptr, nullptr, 0},
        {"trackers_no_id.json", test::kInfo, "(%s) trackers id infomation not found in json file.", 0},
        {"trackers_none.json", test::kInfo, "(%s) trackers infomation not found in json file.", 0},
        {"trackers_invalid.json", test::kError, "(%s) JSON file is invalid: ", 0},
        {"trackers_number_overflow.json", test::kError, "(%s) JSON file is invalid: ", 0},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.file);
        test::LogCapture log;
        RigidBodyMarker markers[kMaxRigidBodyMarkers];
        uint32_t count = 0;
        EXPECT_FALSE(PhaseSpaceRigidBodyMarkersFromConfigFile((kDataDir + c.file).c_str(), markers, count));
        EXPECT_EQ(count, c.filledCount);
        if (c.message == nullptr) continue;
        std::string expected = c.message;
        // The loader's name replaces the first "%s", matching how the loader prefixes its
        // messages.
        expected.replace(expected.find("%s"), 2, "PhaseSpaceRigidBodyMarkersFromConfigFile");
        bool found = false;
        for (const test::LogLine& line : test::LogCapture::Lines()) {
            // A prefix match via rfind at position 0, because the JSON error text continues with
            // parser detail.
            found |= line.level == c.level && line.category == kUtils && line.message.rfind(expected, 0) == 0;
        }
        EXPECT_TRUE(found) << expected;
    }
    // In the file with two numbers, the good markers around the bad one are still filled.
    RigidBodyMarker markers[kMaxRigidBodyMarkers];
    uint32_t count = 0;
    // The return value is ignored here; only the third marker, which comes after the bad one, is
    // checked.
    PhaseSpaceRigidBodyMarkersFromConfigFile((kDataDir + "trackers_two_numbers.json").c_str(), markers, count);
    EXPECT_EQ(markers[2].position[2], 6.0f);
}

TEST(TrackersFile, MissingFileIsAWarningNotAJsonError)
{
    test::TempEnv env;
    test::LogCapture log;
    std::string path = (env.Dir() / "absent.json").string();
    RigidBodyMarker markers[kMaxRigidBodyMarkers];
    uint32_t count = 0;
    EXPECT_FALSE(PhaseSpaceRigidBodyMarkersFromConfigFile(path.c_str(), markers, count));
    // Exactly one line: the open failure is reported by OpenFile as a warning, and the loader adds
    // no JSON error of its own.
    ASSERT_EQ(test::LogCapture::Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(test::kWarning, kUtils, "(OpenFile) file \"" + path + "\" does not exist"));
}

TEST(TrackersFile, AtMostSixtyFourMarkers)
{
    test::TempEnv env;
    for (uint32_t total : {64u, 65u}) {
        SCOPED_TRACE(total);
        std::string text = R"({"trackers": [{"id": 2, "markers": [)";
        for (uint32_t i = 0; i < total; ++i) {
            // Marker i gets pos=i,0,0, so markers[63].position[0] being 63 proves both the order
            // and that the sixty-fourth marker was stored.
            text += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(i) + R"(, "name": "m", "options": "pos=)" +
                    std::to_string(i) + R"(,0,0"})";
        }
        text += "]}]}";
        auto path = env.Dir() / "many.json";
        // The temporary stream is flushed and closed at the end of this statement, before the
        // loader opens the file.
        std::ofstream(path) << text;
        // One spare entry past the room the loader may use stays untouched.
        RigidBodyMarker markers[kMaxRigidBodyMarkers + 1];
        markers[kMaxRigidBodyMarkers].markerId = -99;
        uint32_t count = 0;
        // With 65 markers the load fails, yet count stays at 64 and the guard entry keeps -99, so
        // nothing is written past kMaxRigidBodyMarkers.
        EXPECT_EQ(PhaseSpaceRigidBodyMarkersFromConfigFile(path.c_str(), markers, count), total == 64);
        EXPECT_EQ(count, 64u);
        EXPECT_EQ(markers[63].position[0], 63.0f);
        EXPECT_EQ(markers[kMaxRigidBodyMarkers].markerId, -99);
    }
}

TEST(TrackersFile, IdsOutsideTheirTypesFailTheLoad)
{
    struct IdCase {
        const char* trackerId;
        const char* markerId;
        bool ok;
    };
    // Marker ids must fit int32_t, and a fraction inside that range is accepted; tracker ids
    // beyond uint32_t or written as huge exponents fail the load.
    const IdCase cases[] = {
        {"2", "2147483647", true},
        {"2", "-2147483648", true},
        {"2", "2147483647.5", true},
        {"2", "2147483648", false},
        {"2", "1e20", false},
        {"2", "-3e9", false},
        {"1e30", "1", false},
        {"18446744073709551615", "1", false},
    };
    test::TempEnv env;
    for (const IdCase& c : cases) {
        SCOPED_TRACE(std::string(c.trackerId) + " / " + c.markerId);
        auto path = env.Dir() / "ids.json";
        std::ofstream(path) << R"({"trackers": [{"id": )" << c.trackerId << R"(, "markers": [{"id": )" << c.markerId
                            << R"(, "name": "m", "options": "pos=1,2,3"}]}]})";
        RigidBodyMarker markers[kMaxRigidBodyMarkers];
        uint32_t count = 0;
        EXPECT_EQ(PhaseSpaceRigidBodyMarkersFromConfigFile(path.c_str(), markers, count), c.ok);
    }
}

struct SerialCase {
    const char* json;
    bool ok;
    const char* serialOrMessage;
};

TEST(LighthouseSerial, FromJsonText)
{
    // Each failing case logs exactly one error line and leaves the buffer untouched; 1e400
    // overflows a double, so the parser reports the whole text as invalid JSON.
    const SerialCase cases[] = {
        {R"({"Tracking": {"Lighthouse": {"SerialNumber": "LHR-1234"}}})", true, "LHR-1234"},
        {R"({"Other": 1})", false, "(LighthouseSerialFromJson) No tracking settings found."},
        {R"({"Tracking": {"Yei": {}}})", false, "(LighthouseSerialFromJson) No Lighthouse settings found."},
        {R"({"Tracking": {"Lighthouse": {"Serial": "x"}}})", false,
         "(LighthouseSerialFromJson) No Lighthouse puck serial number setting found."},
        {R"({"Tracking": )", false, "(LighthouseSerialFromJson) JSON file is invalid: "},
        {R"({"Tracking": {"Lighthouse": {"SerialNumber": "LHR-1", "Rate": 1e400}}})", false,
         "(LighthouseSerialFromJson) JSON file is invalid: "},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.json);
        test::LogCapture log;
        char serial[kLighthouseSerialSize] = "unchanged";
        EXPECT_EQ(LighthouseSerialFromJson(c.json, serial), c.ok);
        if (c.ok) {
            EXPECT_STREQ(serial, c.serialOrMessage);
            continue;
        }
        EXPECT_STREQ(serial, "unchanged");
        ASSERT_EQ(test::LogCapture::Lines().size(), 1u);
        const test::LogLine& line = test::LogCapture::Lines()[0];
        EXPECT_EQ(line.level, test::kError);
        EXPECT_EQ(line.category, kUtils);
        EXPECT_EQ(line.message.rfind(c.serialOrMessage, 0), 0u) << line.message;
    }
    char serial[kLighthouseSerialSize];
    // A null text fails; no log line is checked for it.
    EXPECT_FALSE(LighthouseSerialFromJson(nullptr, serial));
}

TEST(LighthouseSerial, FromFileAndLongSerialsStayInTheBuffer)
{
    test::TempEnv env;
    char serial[kLighthouseSerialSize];
    ASSERT_TRUE(LighthouseSerialFromConfigFile((kDataDir + "lighthouse_serial.json").c_str(), serial));
    EXPECT_STREQ(serial, "LHR-0A1B2C3D");

    auto path = env.Dir() / "long.json";
    std::ofstream(path) << R"({"Tracking": {"Lighthouse": {"SerialNumber": ")" << std::string(400, 'S') << "\"}}}";
    // Eight '#' bytes past the buffer's size: a 400-character serial is cut to
    // kLighthouseSerialSize - 1 characters plus the terminator, and the first guard byte stays
    // '#'.
    char guarded[kLighthouseSerialSize + 8];
    std::memset(guarded, '#', sizeof guarded);
    ASSERT_TRUE(LighthouseSerialFromConfigFile(path.c_str(), guarded));
    EXPECT_EQ(std::strlen(guarded), kLighthouseSerialSize - 1);
    EXPECT_EQ(guarded[kLighthouseSerialSize], '#');
}

}  // namespace
}  // namespace qarnix
