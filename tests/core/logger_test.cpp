// The logger against real files and callbacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/report.h"
#include "core/log.h"
#include "core/logger_impl.h"

namespace qarnix {
namespace {

// The callbacks are plain functions, so they record into these globals, and SetUp clears both so
// that counts in one test never include lines from another.
std::vector<std::string> g_messages;
std::vector<std::string> g_lines;
void OnMessage(const char* text) { g_messages.emplace_back(text); }
void OnLine(const char* text) { g_lines.emplace_back(text); }

// Binary mode keeps the bytes exactly as written, so the tail of the file can be compared byte for
// byte with the line the callback received.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// getline drops each '\n' and gives no extra entry for a final one, so "a\n\n\n" yields "a", "",
// "". This is how the end banner's two extra breaks show up as two empty lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        g_lines.clear();
        // The process id and the test name go into the directory name, so concurrent runs and
        // separate tests never share a log file.
        dir_ = std::filesystem::temp_directory_path() /
               ("qarnix_logger_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers from an earlier run with the same name are cleared before the directory is
        // recreated.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// The groups are the level padded to seven characters, the category up to its first colon, and the
// message text. The timestamp has the form YYYY.MM.DD-hh.mm.ss.
const std::regex kLinePattern(R"(\[\d{4}\.\d{2}\.\d{2}-\d{2}\.\d{2}\.\d{2}\] \[( ERROR |WARNING| INFO  )\] ([^:]*): (.*))");

TEST_F(LoggerTest, AppendsToExistingFileWithBannersAndLineFormat) {
    auto path = dir_ / "log.txt";
    { std::ofstream(path) << "previous line\n"; }
    {
        // The logger lives in its own scope so that its destructor writes the end banner before
        // the file is read.
        VRLoggerImpl logger;
        logger.SetLogFile(path.c_str());
        // SdkLog is given no logger; it reaches the one constructed above, which is the
        // registration the destruction test undoes.
        SdkLog("Tracking", LogLevel_Warning, "value %d", 42);
    }
    auto lines = Lines(ReadFile(path));
    // The five lines are the old line, the start banner, the "Now logging to file" notice, the
    // warning and the end banner.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "previous line");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, kLinePattern)) << lines[1];
    EXPECT_EQ(m[1], " INFO  ");
    EXPECT_EQ(m[2], "Logger");
    EXPECT_TRUE(std::regex_match(m[3].str(), std::regex(R"(=== log started at \S+ ={27})"))) << m[3];
    ASSERT_TRUE(std::regex_match(lines[2], m, kLinePattern));
    EXPECT_EQ(m[3], "Now logging to file: " + path.string() + ".");
    ASSERT_TRUE(std::regex_match(lines[3], m, kLinePattern));
    EXPECT_EQ(m[1], "WARNING");
    EXPECT_EQ(m[2], "Tracking");
    EXPECT_EQ(m[3], "value 42");
    // The end banner carries two line breaks before the line's own.
    ASSERT_TRUE(std::regex_match(lines[4], m, kLinePattern));
    EXPECT_TRUE(std::regex_match(m[3].str(), std::regex(R"( === log ended at \S+ ={34})"))) << m[3];
    // The end banner's two extra line breaks add the two empty entries that follow it.
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "");
}

TEST_F(LoggerTest, CallbacksReceiveMessageAndFullLine) {
    auto path = dir_ / "log.txt";
    VRLoggerImpl logger;
    logger.SetLogFile(path.c_str());
    logger.SetMessageCallback(OnMessage);
    logger.SetLineCallback(OnLine);
    // The message callback gets only the formatted text "boom here", while the line callback gets
    // the whole decorated line.
    logger.Log("Qarnix", LogLevel_Error, "boom %s", "here");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "boom here");
    ASSERT_EQ(g_lines.size(), 1u);
    auto file = ReadFile(path);
    // The file must end with exactly the line that was passed to the line callback, trailing
    // newline included.
    EXPECT_EQ(file.substr(file.size() - g_lines[0].size()), g_lines[0]);
    EXPECT_EQ(g_lines[0].back(), '\n');
}

TEST_F(LoggerTest, DisabledLevelsAndUnknownLevelsWriteNothing) {
    VRLoggerImpl logger;
    logger.SetMessageCallback(OnMessage);
    logger.SetLineCallback(OnLine);
    // Disabling a level silences both callbacks for that level, not just the file.
    logger.SetLevelEnabled(LogLevel_Warning, false);
    SdkLog("A", LogLevel_Warning, "hidden");
    SdkLog("A", LogLevel_Error, "error");
    SdkLog("A", LogLevel_Info, "info");
    // Levels outside the three known ones are dropped, both 3 above the range and -1 below it.
    SdkLog("A", 3, "out of range");
    SdkLog("A", -1, "out of range");
    // An out-of-range level given to SetLevelEnabled leaves the enabled levels unchanged, as the
    // expectation below shows.
    logger.SetLevelEnabled(7, false);  // ignored
    EXPECT_EQ(g_messages, (std::vector<std::string>{"error", "info"}));
    EXPECT_EQ(g_lines.size(), 2u);
}

TEST_F(LoggerTest, EmptyPathClosesFileAndBadPathReportsToCallbacks) {
    auto path = dir_ / "log.txt";
    VRLoggerImpl logger;
    logger.SetLogFile(path.c_str());
    // An empty path closes the file; the unchanged size afterwards shows that later lines no
    // longer reach it.
    logger.SetLogFile("");
    auto sizeAfterClose = std::filesystem::file_size(path);
    SdkLog("A", LogLevel_Info, "not in file");
    EXPECT_EQ(std::filesystem::file_size(path), sizeAfterClose);

    logger.SetMessageCallback(OnMessage);
    auto bad = dir_ / "missing" / "log.txt";
    // The parent directory does not exist, so opening fails, and the failure arrives through the
    // message callback as one exact message.
    logger.SetLogFile(bad.c_str());
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Failed to open file: " + bad.string() + ". (HRESULT: 2)");
}

TEST_F(LoggerTest, FrameworkReportsArriveInCategoryInternal) {
    VRLoggerImpl logger;
    logger.SetLineCallback(OnLine);
    // Framework reports are routed into the logger under the category "Internal", each at its
    // matching level.
    ReportError("bad %d", 1);
    ReportWarning("careful");
    ReportInfo("fyi");
    ASSERT_EQ(g_lines.size(), 3u);
    std::smatch m;
    const std::string levels[3] = {" ERROR ", "WARNING", " INFO  "};
    const std::string texts[3] = {"bad 1", "careful", "fyi"};
    for (int i = 0; i < 3; ++i) {
        // The trailing newline is cut off because '.' in the pattern does not match it, and
        // regex_match must cover the whole string.
        std::string line = g_lines[i].substr(0, g_lines[i].size() - 1);
        ASSERT_TRUE(std::regex_match(line, m, kLinePattern)) << line;
        EXPECT_EQ(m[1], levels[i]);
        EXPECT_EQ(m[2], "Internal");
        EXPECT_EQ(m[3], texts[i]);
    }
}

TEST_F(LoggerTest, LongMessagesAreTruncatedAndNoLoggerMeansNoOutput) {
    // With no logger alive, the call must simply return.
    SdkLog("A", LogLevel_Error, "nobody listens");  // no logger: must not crash
    VRLoggerImpl logger;
    logger.SetMessageCallback(OnMessage);
    std::string huge(5000, 'x');
    SdkLog("A", LogLevel_Info, "%s", huge.c_str());
    ASSERT_EQ(g_messages.size(), 1u);
    // A 5000-character message reaches the callback cut down to 1023 characters.
    EXPECT_EQ(g_messages[0].size(), 1023u);
}

TEST_F(LoggerTest, DestructionUnregistersLogger) {
    { VRLoggerImpl logger; }
    // Destruction clears both the logger's own registration and the framework log sink it
    // installed.
    EXPECT_EQ(VRLoggerImpl::Current(), nullptr);
    EXPECT_EQ(framework::GetLogSink(), nullptr);
}

}  // namespace
}  // namespace qarnix
