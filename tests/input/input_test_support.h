// Shared pieces of the user-input tests: a captured log and a per-test directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/logger_impl.h"

namespace qarnix::test {

inline std::vector<std::string>& CapturedLines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void CaptureLine(const char* line) { CapturedLines().emplace_back(line); }

// A logger for the test's lifetime whose lines are kept for inspection.
class LogCapture {
public:
    LogCapture() {
        CapturedLines().clear();
        logger_.SetLineCallback(CaptureLine);
    }
    // How many lines of the level text (" ERROR ", "WARNING", " INFO  ") in
    // category "User Input" carry exactly this message.
    int Count(const std::string& level, const std::string& message) const {
        const std::string tail = "[" + level + "] User Input: " + message + "\n";
        int n = 0;
        for (const std::string& line : CapturedLines()) {
            if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) ++n;
        }
        return n;
    }
    int Warnings(const std::string& message) const { return Count("WARNING", message); }
    // Lines of any level text and message in category "User Input".
    int CountLevel(const std::string& level) const {
        const std::string head = "[" + level + "] User Input: ";
        int n = 0;
        for (const std::string& line : CapturedLines()) n += line.find(head) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    VRLoggerImpl logger_;
};

// A fresh directory per test; APPDATA and XDG_RUNTIME_DIR point into it.
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "qarnix_input_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "runtime");
        ::setenv("APPDATA", path_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (path_ / "runtime").c_str(), 1);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

    // Writes `text` to a file below the directory and returns its absolute path.
    std::string Write(const std::string& name, const std::string& text) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

}  // namespace qarnix::test
