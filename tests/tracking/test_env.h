// Per-test isolation (a temporary directory standing in for the runtime, config and
// home directories) and a capture of the log lines the library writes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/logger_impl.h"

namespace qarnix::test {

struct LogLine {
    std::string level;  // " ERROR ", "WARNING", " INFO  "
    std::string category;
    std::string message;
};

// All captures share the one function-static line list, and construction clears it, so a new
// capture discards earlier lines and tests may read Lines() without an instance.
class LogCapture {
public:
    LogCapture()
    {
        Lines().clear();
        logger_ = std::make_unique<VRLoggerImpl>();
        // The callback is a plain function pointer, which is why OnLine is static and writes into
        // the static list.
        logger_->SetLineCallback(&LogCapture::OnLine);
    }
    ~LogCapture() { logger_.reset(); }

    static std::vector<LogLine>& Lines()
    {
        static std::vector<LogLine> lines;
        return lines;
    }
    bool Contains(const std::string& level, const std::string& category, const std::string& message) const
    {
        for (const LogLine& line : Lines()) {
            if (line.level == level && line.category == category && line.message == message) {
                return true;
            }
        }
        return false;
    }
    void Clear() { Lines().clear(); }

private:
    // "[time] [level] category: message\n"
    static void OnLine(const char* text)
    {
        std::string line(text);
        // Example: "[t] [ INFO  ] Rendering: Setting..." gives level " INFO  " with its padding,
        // category "Rendering" and message "Setting..."; a line missing any of the three
        // separators is dropped without a trace.
        size_t levelStart = line.find("] [");
        if (levelStart == std::string::npos) return;
        levelStart += 3;
        size_t levelEnd = line.find("] ", levelStart);
        if (levelEnd == std::string::npos) return;
        size_t categoryEnd = line.find(": ", levelEnd + 2);
        if (categoryEnd == std::string::npos) return;
        std::string message = line.substr(categoryEnd + 2);
        if (!message.empty() && message.back() == '\n') message.pop_back();
        Lines().push_back({line.substr(levelStart, levelEnd - levelStart),
                           line.substr(levelEnd + 2, categoryEnd - levelEnd - 2), message});
    }
    std::unique_ptr<VRLoggerImpl> logger_;
};

// These match the padded level text exactly as OnLine cuts it out, spaces included.
inline constexpr const char* kError = " ERROR ";
inline constexpr const char* kWarning = "WARNING";
inline constexpr const char* kInfo = " INFO  ";

// A fresh directory per test; XDG_RUNTIME_DIR, APPDATA and HOME point into it.
class TempEnv {
public:
    TempEnv()
    {
        // '/' is replaced because parameterized test names contain it, and the process id keeps
        // parallel runs of one test apart.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir_ = std::filesystem::temp_directory_path() / ("qarnix_tracking_" + std::to_string(getpid()) + "_" + name);
        // Removing first clears leftovers from an earlier run with the same process id and test
        // name.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "run");
        std::filesystem::create_directories(dir_ / "appdata");
        // The third argument 1 overwrites existing values; the variables are not restored when the
        // TempEnv goes.
        setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
    }
    ~TempEnv() { std::filesystem::remove_all(dir_); }
    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path RunDir() const { return dir_ / "run"; }

private:
    std::filesystem::path dir_;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps bytes as written; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace qarnix::test
