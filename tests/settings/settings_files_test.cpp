// Settings documents on real files: load, dump, whole-file I/O and rooted paths.
#include <gtest/gtest.h>

#include "qarnix/settings.h"
#include "settings/file_system_utils.h"
#include "settings/vr_settings_impl.h"
#include "tests/settings/log_capture.h"
#include "tests/settings/temp_env.h"

namespace qarnix {
namespace {

// Each test gets a fresh TempEnv, a LogCapture and an empty store; members are built in
// declaration order, so the capture is in place before the store exists.
class SettingsFilesTest : public ::testing::Test {
protected:
    test::TempEnv env_;
    test::LogCapture log_;
    VRSettingsImpl settings_;
};

TEST_F(SettingsFilesTest, LoadsFileWithComments) {
    const auto path = env_.Root() / "HMD_Rev1.json";
    // The text mixes a line comment and an inline block comment, so a successful load shows the
    // file loader accepts both forms.
    test::TempEnv::Write(path, "{\n  // the model\n  \"Name\": \"Rev1B\", /* imu */ \"Tracking\": {\"HmdImu\": \"Yei\"}\n}\n");
    EXPECT_EQ(LoadSettingsFromFile(&settings_, path.c_str()), VRSettingsError_None);
    char name[kSettingsStringSize] = {};
    EXPECT_EQ(settings_.GetString("Name", name), SettingSource_User);
    EXPECT_STREQ(name, "Rev1B");
}

TEST_F(SettingsFilesTest, LoadResults) {
    const auto broken = env_.Root() / "broken.json";
    test::TempEnv::Write(broken, "{\"a\": 1,}");
    // The user layer is seeded first so the final dump can show that none of the failed loads
    // below replaced or cleared it.
    ASSERT_EQ(settings_.LoadJson(R"({"kept": true})"), VRSettingsError_None);
    EXPECT_EQ(LoadSettingsFromFile(&settings_, broken.c_str()), VRSettingsError_JsonParse);
    EXPECT_EQ(LoadSettingsFromFile(&settings_, (env_.Root() / "missing.json").c_str()), VRSettingsError_File);
    // Passing the root directory itself gives a file error, the same result as a missing path.
    EXPECT_EQ(LoadSettingsFromFile(&settings_, env_.Root().c_str()), VRSettingsError_File);  // a directory
    // A null path is reported as invalid parameters, unlike the dump side in the next test, which
    // returns a file error for null.
    EXPECT_EQ(LoadSettingsFromFile(&settings_, nullptr), VRSettingsError_InvalidParameters);
    EXPECT_TRUE(log_.Has("WARNING", "Internal",
                         "qarnix::FileSystemUtils::LoadFileAsString was called with the filepath set to NULL."));
    EXPECT_EQ(settings_.DumpUserLayer(), R"({"kept": true})");
}

TEST_F(SettingsFilesTest, DumpWritesUserLayerWithoutTerminator) {
    const auto path = env_.Root() / "out.json";
    // Prefilling with longer text shows the dump truncates the file instead of overwriting only a
    // prefix of it.
    test::TempEnv::Write(path, "previous content that is longer than the new one");
    EXPECT_EQ(DumpSettingsToFile(&settings_, path.c_str()), VRSettingsError_None);
    // An empty store dumps as the four characters of null with no trailing terminator, which Read
    // sees because it compares the file's exact contents.
    EXPECT_EQ(test::TempEnv::Read(path), "null");

    settings_.SetFloat("Rendering/IPD", 61.5f);
    EXPECT_EQ(DumpSettingsToFile(&settings_, path.c_str()), VRSettingsError_None);
    EXPECT_EQ(test::TempEnv::Read(path), R"({"Rendering": {"IPD": 61.5}})");

    // Round trip through the file.
    VRSettingsImpl other;
    EXPECT_EQ(LoadSettingsFromFile(&other, path.c_str()), VRSettingsError_None);
    EXPECT_EQ(other.DumpUserLayer(), settings_.DumpUserLayer());

    // A path under a missing directory is not created, so the dump fails instead of making
    // directories.
    EXPECT_EQ(DumpSettingsToFile(&settings_, (env_.Root() / "no/such/dir.json").c_str()), VRSettingsError_File);
    EXPECT_EQ(DumpSettingsToFile(&settings_, nullptr), VRSettingsError_File);
    EXPECT_TRUE(log_.Has(" ERROR ", "Internal",
                         "qarnix::FileSystemUtils::SaveStringAsFile was called with the filepath set to NULL."));
}

TEST_F(SettingsFilesTest, WholeFileIoKeepsBytes) {
    const auto path = env_.Root() / "bytes.bin";
    // Six bytes including a CR LF pair and an embedded NUL; the explicit length keeps the NUL,
    // which a C string would cut off.
    const std::string bytes("a\r\nb\0c", 6);
    // Success returns 0; the rows below pin the distinct codes seen for a missing file, a path
    // under a missing directory and a null path.
    EXPECT_EQ(FileSystemUtils::SaveStringAsFile(path.c_str(), bytes), 0);
    std::string read;
    EXPECT_EQ(FileSystemUtils::LoadFileAsString(path.c_str(), read), 0);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(FileSystemUtils::LoadFileAsString((env_.Root() / "none").c_str(), read), 3);
    EXPECT_EQ(FileSystemUtils::SaveStringAsFile((env_.Root() / "none/x").c_str(), bytes), 4);
    EXPECT_EQ(FileSystemUtils::LoadFileAsString(nullptr, read), 1);
    EXPECT_EQ(FileSystemUtils::SaveStringAsFile(nullptr, bytes), 1);
}

TEST_F(SettingsFilesTest, RootedPaths) {
    const std::string currentDrive = "It is risky to assume the current drive in Windows. %s should have a drive "
                                     "specified as well.";
    const std::string otherDrive = "It is risky to count on working directories on other drives; %s should be "
                                   "specified as an absolute path.";
    struct Case {
        const char* path;
        bool rooted;
        const std::string* warning;  // format of the expected warning, or null for none
    };
    // A drive letter with no separator after the colon, or a leading backslash with no drive,
    // still counts as rooted but draws a warning; plain relative paths and the empty string are
    // not rooted and log nothing.
    const Case cases[] = {
        {"/home/user/markers.json", true, nullptr},
        {"C:\\Qarnix\\markers.json", true, nullptr},
        {"C:/Qarnix/markers.json", true, nullptr},
        {"C:markers.json", true, &otherDrive},
        {"C:", true, &otherDrive},
        {"\\Qarnix\\markers.json", true, &currentDrive},
        {"markers.json", false, nullptr},
        {"sub/markers.json", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        // Clearing per case keeps one case's warning from satisfying, or failing, the next case's
        // check.
        log_.Clear();
        EXPECT_EQ(IsRootedPath(c.path), c.rooted) << c.path;
        if (c.warning == nullptr) {
            EXPECT_EQ(log_.Count(), 0u) << c.path << log_.All();
        } else {
            std::string expected = *c.warning;
            // The path replaces the single %s to build the exact expected text; for
            // "C:markers.json" it reads "... other drives; C:markers.json should be specified as
            // an absolute path.".
            expected.replace(expected.find("%s"), 2, c.path);
            EXPECT_TRUE(log_.Has("WARNING", "Settings", expected)) << c.path << log_.All();
        }
    }
}

}  // namespace
}  // namespace qarnix
