// VR_Init and VR_InitBackground filling the settings stores, against a real
// QarnixSystem, real segment files and real settings files.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "qarnix/qarnix.h"
#include "sdk/init_timing.h"
#include "sdk/vr_init.h"
#include "settings/library_stores.h"
#include "system_link/segment_files.h"
#include "system_link/shared_memory_segment.h"
#include "tests/settings/system_process.h"
#include "tests/settings/temp_env.h"

namespace qarnix {
namespace {

// Lines of the library's own logger singleton.
std::mutex g_linesMutex;
// Lines the logger callback collected since the last SetUp or Restart; every access takes
// g_linesMutex.
std::vector<std::string> g_lines;
// Registered with the library's logger singleton; it receives each finished line, newline
// included.
void OnLine(const char* line) {
    std::lock_guard lock(g_linesMutex);
    g_lines.emplace_back(line);
}

// HMD device file used by most cases: its Name "Rev1B" and its IMU "Yei" are read back through the
// HMD store and, keyed by that name, through the lens map.
constexpr const char* kHmdFile = R"({"Name": "Rev1B", "Tracking": {"HmdImu": "Yei"}})";

class InitSettingsTest : public ::testing::Test {
protected:
    // The positional timing means a 10 ms poll interval, 20 retries and a 100 ms background start
    // wait, so a stuck start-up polls for about 200 ms before giving up.
    void SetUp() override {
        setenv("QARNIX_SDK", QARNIX_SDK_DIR, 1);
        setenv("QARNIX_INTERACTIVE_MESSAGE_BOX", "false", 1);
        // Quick polling: the local QarnixSystem answers at once.
        sdk::SetInitTiming({10, 20, 100});
        {
            std::lock_guard lock(g_linesMutex);
            g_lines.clear();
        }
        VRLogger()->SetLineCallback(OnLine);
    }
    void TearDown() override { VR_Shutdown(); }
    // Shut down and start listening afresh for the next case.
    void Restart() {
        VR_Shutdown();
        {
            std::lock_guard lock(g_linesMutex);
            g_lines.clear();
        }
        VRLogger()->SetLineCallback(OnLine);
    }

    // Matches by suffix: a line counts when it ends with "[level] category: message" and a
    // newline, whatever prefix the logger writes before it; levels must be padded as written, for
    // example " INFO  ".
    bool Logged(const std::string& level, const std::string& category, const std::string& message) {
        const std::string tail = "[" + level + "] " + category + ": " + message + "\n";
        std::lock_guard lock(g_linesMutex);
        for (const std::string& line : g_lines)
            if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    }
    std::string AllLines() {
        std::lock_guard lock(g_linesMutex);
        std::string all;
        for (const std::string& line : g_lines) all += line;
        return all;
    }
    void WriteSettingsJson(const std::string& text) { test::TempEnv::Write(env_.SystemDir() / "settings.json", text); }
    void WriteHmdFile(const std::string& name, const std::string& text) {
        test::TempEnv::Write(env_.DevicesDir() / name, text);
    }
    // Replaces the published settings text, as another writer could.
    void Publish(const std::string& bytes) {
        SharedMemorySegment segment;
        segment.Open(kSettingsSegmentName);
        uint8_t* at = segment.Lock(0, segment.Size());
        ASSERT_NE(at, nullptr);
        std::memset(at, ' ', segment.Size());
        std::memcpy(at, bytes.data(), std::min<size_t>(bytes.size(), segment.Size()));
        segment.Unlock();
    }
    // Reads Rendering/IPD and reports through source which layer supplied the value.
    float Ipd(SettingSource* source) {
        float ipd = 0;
        *source = VRSettings()->GetFloat("Rendering/IPD", &ipd);
        return ipd;
    }

    test::TempEnv env_;
};

// settings.json names HMD_Test.json: start-up puts the IPD into the user layer, leaves
// HmdTrackingType at its default, and loads the HMD file so the lens map resolves "Rev1B" to the
// family "Rev1".
TEST_F(InitSettingsTest, PublishedSettingsFillTheUserLayer) {
    WriteSettingsJson(R"({"Rendering": {"IPD": 65.5}, "HmdSettings": "HMD_Test.json"})");
    WriteHmdFile("HMD_Test.json", kHmdFile);
    test::SystemProcess system;

    ASSERT_EQ(VR_Init(), VRInitError_None) << AllLines();
    SettingSource source;
    EXPECT_EQ(Ipd(&source), 65.5f);
    EXPECT_EQ(source, SettingSource_User);
    char type[kSettingsStringSize] = {};
    EXPECT_EQ(VRSettings()->GetString("HmdTrackingType", type), SettingSource_Default);
    EXPECT_STREQ(type, "Imu");

    const std::string hmdPath = (env_.DevicesDir() / "HMD_Test.json").string();
    EXPECT_TRUE(Logged(" INFO  ", "Qarnix", "Applying default SDK settings"));
    EXPECT_TRUE(Logged(" INFO  ", "Qarnix", "Applying HMD settings from '" + hmdPath + "'")) << AllLines();
    EXPECT_TRUE(Logged(" INFO  ", "Qarnix", "Load default hmd name and lens map."));
    EXPECT_TRUE(Logged(" INFO  ", "Qarnix", "SDK Version: v0.0.62"));

    char name[kSettingsStringSize] = {}, family[kSettingsStringSize] = {}, imu[kSettingsStringSize] = {};
    EXPECT_EQ(HmdSettingsStore().GetString("Name", name), SettingSource_User);
    EXPECT_EQ(HmdSettingsStore().GetString("Tracking/HmdImu", imu), SettingSource_User);
    // The lens-map lookup is keyed by the HMD Name read just above.
    EXPECT_EQ(LensMapStore().GetString(name, family), SettingSource_User);
    EXPECT_STREQ(imu, "Yei");
    EXPECT_STREQ(family, "Rev1");

    char path[kMaxPath] = {};
    VR_GetSettingsPath(SettingsType_HmdSettingsFile, path);
    EXPECT_EQ(path, hmdPath);
}

// The commit must reach the running background process, which stores the text in settings.json; a
// later start-up must then be handed the committed IPD.
TEST_F(InitSettingsTest, CommitReachesTheBackgroundProcess) {
    WriteSettingsJson(R"({"Rendering": {"IPD": 65.5}})");
    WriteHmdFile("HMD_Rev1.json", kHmdFile);
    test::SystemProcess system;
    ASSERT_EQ(VR_Init(), VRInitError_None) << AllLines();

    VRSettings()->SetFloat("Rendering/IPD", 60.25f);
    VRSettings()->SetString("Tracking/Yei/PortName", "/dev/ttyACM3");
    EXPECT_EQ(VRSettings()->CommitSettings(), VRSettingsError_None);

    // The background process took the text and keeps it in its settings file.
    const std::string expected =
        R"({"Rendering": {"IPD": 60.25}, "Tracking": {"Yei": {"PortName": "/dev/ttyACM3"}}})";
    // Compared as an exact string, so key order and spacing of the written JSON are part of the
    // contract.
    EXPECT_EQ(test::TempEnv::Read(env_.SystemDir() / "settings.json"), expected);

    // A new start-up is handed the committed settings.
    Restart();
    ASSERT_EQ(VR_Init(), VRInitError_None) << AllLines();
    SettingSource source;
    EXPECT_EQ(Ipd(&source), 60.25f);
    EXPECT_EQ(source, SettingSource_User);
}

// A settings object made without any start-up has no open shared segment, so commit fails as
// unreachable and logs an Internal error.
TEST_F(InitSettingsTest, CommitWithoutBackgroundProcessIsUnreachable) {
    VRSettingsImpl settings;
    settings.SetInt32("Tracking/HmdRigidId", 2);
    EXPECT_EQ(settings.CommitSettings(), VRSettingsError_SystemUnreachable);
    EXPECT_TRUE(Logged(" ERROR ", "Internal", "Shared Memory file is not open")) << AllLines();
}

// With the settings segment file removed, start-up still succeeds, logs the fallback line, and the
// IPD comes from the default layer as 63.
TEST_F(InitSettingsTest, MissingSegmentRunsOnDefaults) {
    WriteHmdFile("HMD_Rev1.json", kHmdFile);
    test::SystemProcess system;
    RemoveSegmentFile(kSettingsSegmentName);

    ASSERT_EQ(VR_Init(), VRInitError_None) << AllLines();
    EXPECT_TRUE(Logged(" INFO  ", "Qarnix",
                       "SDK could not find the settings.json file. Running with default settings instead."));
    SettingSource source;
    EXPECT_EQ(Ipd(&source), 63.0f);
    EXPECT_EQ(source, SettingSource_Default);
}

TEST_F(InitSettingsTest, PublishedTextIsReadWithinTheSegment) {
    struct Case {
        const char* name;
        std::string published;
        EVRInitError result;
    };
    // The segment is filled with spaces behind the text: the second case has no terminator at all.
    const Case cases[] = {
        {"terminated", std::string(R"({"Rendering": {"IPD": 58}})") + '\0', VRInitError_None},
        {"unterminated", R"({"Rendering": {"IPD": 58}})", VRInitError_None},
        {"unloadable", R"({"Rendering": {"IPD": 58},})", VRInitError_SettingsNotFound},
    };
    WriteHmdFile("HMD_Rev1.json", kHmdFile);
    test::SystemProcess system;
    // One background process serves all three cases; each publishes its text before VR_Init and
    // restarts afterwards, so no case sees the stores of the one before.
    for (const Case& c : cases) {
        Publish(c.published);
        EXPECT_EQ(VR_Init(), c.result) << c.name << AllLines();
        // The load error line must appear exactly when start-up failed, here only for the text
        // with a trailing comma.
        const bool loaded = c.result == VRInitError_None;
        EXPECT_EQ(Logged(" ERROR ", "Qarnix", "SDK could not load settings from 'settings.json'!"), !loaded) << c.name;
        if (loaded) {
            SettingSource source;
            EXPECT_EQ(Ipd(&source), 58.0f) << c.name;
        }
        Restart();
    }
}

// Whether the HMD file is absent or unparsable, start-up stops with SettingsNotFound and the
// HMDSettings category names the full path.
TEST_F(InitSettingsTest, HmdSettingsFileMustLoad) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
    };
    const Case cases[] = {{"missing", nullptr}, {"broken", "{\"Name\": \"Rev1\""}};
    test::SystemProcess system;
    for (const Case& c : cases) {
        // The background process provides a file for its simulated headset: take it away.
        std::filesystem::remove(env_.DevicesDir() / "HMD_Rev1.json");
        if (c.text != nullptr) WriteHmdFile("HMD_Rev1.json", c.text);
        EXPECT_EQ(VR_Init(), VRInitError_SettingsNotFound) << c.name;
        const std::string path = (env_.DevicesDir() / "HMD_Rev1.json").string();
        EXPECT_TRUE(Logged(" ERROR ", "HMDSettings", "Failed to load HMD settings from '" + path + "'."))
            << c.name << AllLines();
        Restart();
    }
}

// The background init reads settings.json from the system directory on disk and logs the override
// line before loading in every case. Good text gives None and an IPD of 66; a trailing comma gives
// SettingsSyntax; an absent file gives SettingsNotFound; in both failures the IPD comes from the
// default layer.
TEST_F(InitSettingsTest, BackgroundInitReadsSettingsJson) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        EVRInitError result;
        const char* logged;  // error line, or null
    };
    const Case cases[] = {
        {"good", R"({"Rendering": {"IPD": 66}})", VRInitError_None, nullptr},
        {"broken", R"({"Rendering": {"IPD": 66},})", VRInitError_SettingsSyntax,
         "There are syntax errors in settings.json file. Running with default settings instead."},
        {"missing", nullptr, VRInitError_SettingsNotFound,
         "SDK could not find the settings.json file. Running with default settings instead."},
    };
    EVRInitError error = VRInitError_None;
    // This time the entry is fetched with ComponentType_Settings.
    auto init = reinterpret_cast<VRInitBackgroundFn>(VR_GetGenericInterface(ComponentType_Settings,
                                                                            "VR_Init_Background", &error));
    ASSERT_NE(init, nullptr);
    for (const Case& c : cases) {
        std::filesystem::remove(env_.SystemDir() / "settings.json");
        if (c.text != nullptr) WriteSettingsJson(c.text);
        EXPECT_EQ(init(), c.result) << c.name;
        const std::string path = (env_.SystemDir() / "settings.json").string();
        EXPECT_TRUE(Logged(" INFO  ", "Qarnix", "Applying override settings from '" + path + "'")) << c.name;
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(" ERROR ", "Qarnix", c.logged)) << c.name << AllLines();
        }
        SettingSource source;
        const float ipd = Ipd(&source);
        if (c.result == VRInitError_None) {
            EXPECT_EQ(ipd, 66.0f);
            EXPECT_TRUE(Logged(" INFO  ", "Qarnix", "SDK Version: v0.0.62"));
        } else {
            EXPECT_EQ(source, SettingSource_Default) << c.name;
        }
        if (c.result == VRInitError_SettingsSyntax) {
            char text[512];
            GetInitErrorString(c.result, text, sizeof text);
            // rfind at position 0 can only match at the start, so this checks that the error text
            // begins with the parser's parse_error prefix.
            EXPECT_EQ(std::string(text).rfind("Syntax error in settings: [json.exception.parse_error", 0), 0u) << text;
        }
        Restart();
    }
}

}  // namespace
}  // namespace qarnix
