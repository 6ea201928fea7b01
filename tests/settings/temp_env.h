// A private directory per test, with XDG_RUNTIME_DIR, APPDATA and HOME pointing into it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qarnix::test {

// The variables are process-wide and are not restored by the destructor, so one instance should
// live for the whole test.
class TempEnv {
public:
    TempEnv() {
        char pattern[] = "/tmp/qarnix_settings_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        root_ = made != nullptr ? made : "/tmp";
        std::filesystem::create_directories(Runtime());
        std::filesystem::create_directories(AppData());
        setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
        setenv("APPDATA", AppData().c_str(), 1);
        setenv("HOME", root_.c_str(), 1);
    }
    // The error_code overload keeps the destructor from throwing if removal fails.
    ~TempEnv() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    std::filesystem::path Root() const { return root_; }
    std::filesystem::path Runtime() const { return root_ / "run"; }
    std::filesystem::path AppData() const { return root_ / "appdata"; }
    std::filesystem::path DevicesDir() const { return AppData() / "Qarnix/Settings/Devices"; }
    std::filesystem::path SystemDir() const { return AppData() / "Qarnix/Settings/System"; }

    // Parent directories are created first, so a file such as SystemDir()/settings.json can be
    // written before that directory exists. The stream truncates any earlier content.
    static void Write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A missing file gives an empty string: a stream that failed to open yields an empty iterator
    // range.
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path root_;
};

}  // namespace qarnix::test
