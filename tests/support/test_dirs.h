// Per-test private directories: IPC, settings base and SDK tree, pointed at by the environment.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qarnix::test {

// Like TempEnv, but it also points QARNIX_SDK into the tree and installs a headset file, so
// VR_Init finds a configured HMD.
class TestDirs {
public:
    TestDirs() {
        char pattern[] = "/tmp/qarnix_t_XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(run());
        // Owner-only access, as the XDG base directory rules require of a runtime directory.
        chmod(run().c_str(), 0700);
        std::filesystem::create_directories(sdk());
        setenv("XDG_RUNTIME_DIR", run().c_str(), 1);
        setenv("APPDATA", appData().c_str(), 1);
        setenv("QARNIX_SDK", sdk().c_str(), 1);
        // Removed so a value from the outer environment cannot reach the code under test.
        unsetenv("QARNIX_INTERACTIVE_MESSAGE_BOX");
        // An installed headset has its HMD settings file, which VR_Init requires.
        std::filesystem::create_directories(devices());
        std::ofstream(devices() / "HMD_Rev1.json") << R"({"Name": "RazuduSim", "Tracking": {"HmdImu": "Yei"}})";
    }
    ~TestDirs() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TestDirs(const TestDirs&) = delete;
    TestDirs& operator=(const TestDirs&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path run() const { return root_ / "run"; }
    std::filesystem::path appData() const { return root_ / "appdata"; }
    std::filesystem::path sdk() const { return root_ / "sdk"; }
    std::filesystem::path devices() const { return appData() / "Qarnix/Settings/Devices"; }
    // The socket path clients connect to: the run directory, which XDG_RUNTIME_DIR names, plus
    // QarnixPipe.
    std::filesystem::path pipe() const { return run() / "QarnixPipe"; }

private:
    std::filesystem::path root_;
};

}  // namespace qarnix::test
