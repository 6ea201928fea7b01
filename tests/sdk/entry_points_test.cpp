// Entry points that need no background process: error texts, lookup table, interfaces, settings paths.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/report.h"
#include "qarnix/qarnix.h"
#include "sdk/directories.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_dirs.h"

namespace qarnix {
namespace {

// Pairs one init error code with the text expected from each of two separate lookups, so a code
// can be checked against both tables in a single pass.
struct TextCase {
    int32_t error;
    const char* initErrorString;  // GetInitErrorString
    const char* vrInitError;      // VR_GetVRInitError
};

// The two tables disagree on some codes: 1 reads "Success" from GetInitErrorString but "Unknown
// Error" from VR_GetVRInitError, and 8 has its own text in the first table only. 9 and -1 lie
// outside both and get each table's fallback text.
const TextCase kTexts[] = {
    {0, "Success", "Success"},
    {1, "Success", "Unknown Error"},
    {2, "Settings version did not match expected version.", "Settings version mismatch"},
    {3, "Settings could not be found.", "Settings not found"},
    {4, "Syntax error in settings: ", "Syntax error in settings file"},
    {5, "Background process is not available.", "Qarnix System not found"},
    {6, "System not ready, check VR Status for more information.",
     "Qarnix not ready (check status in system tray process)"},
    {7, "SDK version mismatch, please reinstall",
     "Qarnix SDK version mismatch (system tray process has different version than client)"},
    {8, "Environment variable QARNIX_SDK is not set properly.", "Unknown Error"},
    {9, "Unknown error occurred.", "Unknown Error"},
    {-1, "Unknown error occurred.", "Unknown Error"},
};

TEST(ErrorTexts, BothTables) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.error);
        char buffer[256];
        GetInitErrorString(EVRInitError(c.error), buffer, sizeof buffer);
        // For the syntax error only the fixed prefix is compared, so whatever GetInitErrorString
        // writes after "Syntax error in settings: " passes.
        if (c.error == VRInitError_SettingsSyntax) {
            EXPECT_EQ(std::strncmp(buffer, c.initErrorString, std::strlen(c.initErrorString)), 0) << buffer;
        } else {
            EXPECT_STREQ(buffer, c.initErrorString);
        }
        EXPECT_STREQ(VR_GetVRInitError(EVRInitError(c.error)), c.vrInitError);
    }
}

TEST(ErrorTexts, SmallBuffersAreNeverOverrun) {
    // Each size is smaller than the 8-byte buffer filled with '#'. Every byte from index size
    // onward must stay '#'. For size 5 the text is cut to 4 characters plus the terminator. For
    // size 0 nothing may be written at all, so no length is checked.
    for (int32_t size : {0, 1, 5}) {
        char buffer[8];
        std::memset(buffer, '#', sizeof buffer);
        GetInitErrorString(VRInitError_NotReady, buffer, size);
        for (int i = size; i < int(sizeof buffer); ++i) EXPECT_EQ(buffer[i], '#') << size;
        if (size > 0) {
            EXPECT_EQ(std::strlen(buffer), size_t(size - 1));
        }
    }
    // A null buffer with a non-zero size only has to return; no output is checked.
    GetInitErrorString(VRInitError_None, nullptr, 10);  // must not crash
}

// Exact names map to the addresses of the exported functions. Every other input, including null,
// is expected to come back as the pointer value 2.
TEST(GetSDKProcAddressTest, KnownNamesAndTheValueTwo) {
    EXPECT_EQ(GetSDKProcAddress("VR_Init"), reinterpret_cast<void*>(&VR_Init));
    EXPECT_EQ(GetSDKProcAddress("VR_Shutdown"), reinterpret_cast<void*>(&VR_Shutdown));
    EXPECT_EQ(GetSDKProcAddress("VRLogger"), reinterpret_cast<void*>(&VRLogger));
    const void* two = reinterpret_cast<void*>(uintptr_t{2});
    // Matching is exact: a different case, an empty name or a trailing space each miss.
    for (const char* name : {"VRUserInterface", "vr_init", "", "VR_Init "}) EXPECT_EQ(GetSDKProcAddress(name), two) << name;
    EXPECT_EQ(GetSDKProcAddress(nullptr), two);
}

TEST(GenericInterface, InitBackgroundWhateverTheType) {
    for (int type : {0, 4, 6, 99, -1}) {
        // The error starts at 77, so the check that follows proves the call overwrote it with
        // VRInitError_None.
        EVRInitError error = EVRInitError(77);
        void* f = VR_GetGenericInterface(QarnixComponentType(type), "VR_Init_Background", &error);
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(error, VRInitError_None);
    }
    EVRInitError error = EVRInitError(77);
    // Case matters; the other name is an ordinary request.
    void* logger = VR_GetGenericInterface(ComponentType_Logger, "vr_init_background", &error);
    EXPECT_NE(logger, VR_GetGenericInterface(ComponentType_Logger, "VR_Init_Background", &error));
    delete static_cast<IVRLogger*>(logger);
}

TEST(GenericInterface, NewObjectPerCallSingletonPerGetter) {
    test::TestDirs dirs;
    EVRInitError error = EVRInitError(77);
    // Each request through the generic getter builds a separate logger owned by the caller.
    // VRLogger, by contrast, returns the same object every time.
    auto* a = static_cast<IVRLogger*>(VR_GetGenericInterface(ComponentType_Logger, "", &error));
    auto* b = static_cast<IVRLogger*>(VR_GetGenericInterface(ComponentType_Logger, "", &error));
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    delete b;
    delete a;
    EXPECT_EQ(VRLogger(), VRLogger());
    test::LogCapture log;
    error = EVRInitError(77);
    // Type 7 yields null and an "Unknown Interface" log line, yet still sets the error to
    // VRInitError_None.
    EXPECT_EQ(VR_GetGenericInterface(QarnixComponentType(7), "x", &error), nullptr);
    EXPECT_EQ(error, VRInitError_None);
    EXPECT_TRUE(test::LogCapture::Has("Qarnix", "Unknown Interface"));
    VR_Shutdown();
}

TEST(SettingsPath, EachTypeAndUnknownTypes) {
    test::TestDirs dirs;
    // Paths are only filled after the directories are set up. The expected strings are built from
    // the test's own app-data and SDK folders.
    ASSERT_TRUE(sdk::SetUpDirectories());
    const std::string devices = dirs.appData().string() + "/Qarnix/Settings/Devices/";
    const std::string system = dirs.appData().string() + "/Qarnix/Settings/System/";
    const std::pair<QarnixSettingsType, std::string> cases[] = {
        {SettingsType_HmdSettingsFile, devices + "HMD_Rev1.json"},
        {SettingsType_SettingsFile, system + "settings.json"},
        {SettingsType_AppsFile, system + "apps.json"},
        {SettingsType_SystemDirectory, system},
        {SettingsType_DevicesDirectory, devices},
        {SettingsType_SdkDirectory, dirs.sdk().string() + "/"},
    };
    for (const auto& [type, expected] : cases) {
        char buffer[kMaxPath];
        VR_GetSettingsPath(type, buffer);
        EXPECT_EQ(buffer, expected) << type;
    }
    test::LogCapture log;
    // The buffer is pre-filled so the check can show that unknown type 6 leaves it unchanged apart
    // from the log line.
    char buffer[kMaxPath] = "untouched";
    VR_GetSettingsPath(QarnixSettingsType(6), buffer);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_TRUE(test::LogCapture::Has("Qarnix", "Not a known setting type."));
    VR_Shutdown();
    // Directories are gone after shut-down: empty results, no stale path.
    VR_GetSettingsPath(SettingsType_SystemDirectory, buffer);
    EXPECT_STREQ(buffer, "");
}

// An application includes qarnix/qarnix.h and must find every public interface there.
TEST(PublicHeaders, UmbrellaHeaderIncludesEveryOther) {
    // The public headers sit two levels above the test data folder, under include/qarnix.
    const std::filesystem::path dir = std::filesystem::path(QARNIX_TEST_DATA_DIR) / ".." / ".." / "include" / "qarnix";
    std::ifstream in(dir / "qarnix.h");
    const std::string umbrella((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(umbrella.empty());
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "qarnix.h") continue;
        // Only the exact spelling with quotes and the qarnix/ prefix counts. An include written
        // any other way would fail here.
        EXPECT_NE(umbrella.find("#include \"qarnix/" + name + "\""), std::string::npos) << name;
    }
}

TEST(SdkDirectory, TrailingSeparatorAppendedOnlyWhenMissing) {
    test::TestDirs dirs;
    const std::string sdk = dirs.sdk().string();
    // With or without a trailing slash in QARNIX_SDK, the reported directory ends in exactly one.
    // setenv overwrites the value, and SetUpDirectories reads it again on each pass.
    const std::pair<std::string, std::string> cases[] = {{sdk, sdk + "/"}, {sdk + "/", sdk + "/"}};
    for (const auto& [value, expected] : cases) {
        setenv("QARNIX_SDK", value.c_str(), 1);
        ASSERT_TRUE(sdk::SetUpDirectories());
        char buffer[kMaxPath];
        VR_GetSettingsPath(SettingsType_SdkDirectory, buffer);
        EXPECT_EQ(buffer, expected);
    }
}

// Runs this test program again with one environment value for the variable read at load.
std::string StderrOfChildReport(const char* value) {
    int fds[2];
    // If the pipe cannot be made, the returned text contains neither report, so the cases
    // expecting output fail.
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        // The child sends stderr into the pipe and silences stdout, then restarts this same
        // executable limited to the one child test. _exit(127) runs only if execl fails.
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        if (FILE* quiet = freopen("/dev/null", "w", stdout)) (void)quiet;
        setenv("QARNIX_TEST_CHILD_REPORT", "1", 1);
        if (value) setenv("QARNIX_INTERACTIVE_MESSAGE_BOX", value, 1);
        else unsetenv("QARNIX_INTERACTIVE_MESSAGE_BOX");
        execl("/proc/self/exe", "test_sdk", "--gtest_filter=ChildReport.ReportWithoutLogger", nullptr);
        _exit(127);
    }
    // The parent closes its copy of the write end; otherwise read would never see end-of-file
    // after the child exits.
    close(fds[1]);
    std::string out;
    char chunk[256];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
    close(fds[0]);
    int status = 0;
    // The child is reaped but its exit status is not checked; only its stderr text is returned.
    waitpid(pid, &status, 0);
    return out;
}

TEST(ChildReport, ReportWithoutLogger) {
    // The marker variable is set only by the parent test, so a normal run skips this test.
    if (!getenv("QARNIX_TEST_CHILD_REPORT")) GTEST_SKIP() << "runs as a child of MessageBoxSuppression";
    ReportError("child error report");
    ReportWarning("child warning report");
}

TEST(MessageBoxSuppression, ReadOnceWhenTheLibraryLoads) {
    // Each value runs in a fresh process because the variable is read once at library load. Unset
    // and "true" show both reports, "false" hides them, and "FALSE" still shows them, so only the
    // exact lowercase word suppresses.
    const std::pair<const char*, bool> cases[] = {{nullptr, true}, {"true", true}, {"false", false}, {"FALSE", true}};
    for (const auto& [value, shown] : cases) {
        std::string err = StderrOfChildReport(value);
        EXPECT_EQ(err.find("Error: child error report") != std::string::npos, shown) << (value ? value : "unset");
        EXPECT_EQ(err.find("Warning: child warning report") != std::string::npos, shown) << err;
    }
}

}  // namespace
}  // namespace qarnix
