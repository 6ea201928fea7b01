// A profiler on a clock and a GPU the test sets by hand, and a private working directory
// for the profiles it writes.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "profiling/gpu_timer.h"
#include "profiling/performance_profiling_impl.h"

namespace qarnix::test {

// GPU markers answer the current GPU time plus a fixed offset per query name.
class ScriptedGpuTimer final : public profiling::GpuTimer {
public:
    static constexpr uint64_t kFrequency = 1'000'000'000;
    std::atomic<uint64_t> now{0};
    std::atomic<uint32_t> timingFrames{0};

    void BeginTimingFrame() override { timingFrames.fetch_add(1); }
    bool Timestamp(const char* name, uint64_t* ticks) override {
        *ticks = now.load() + Offset(name);
        return true;
    }
    uint64_t Now() override { return now.load(); }
    uint64_t Frequency() override { return kFrequency; }

    static uint64_t Offset(const std::string& name) {
        static const std::pair<const char*, uint64_t> offsets[] = {
            {"COMPOSITORFRAME_BEGIN", 8'000'000}, {"COMPOSITORFRAME_END", 12'500'000},
            {"OVERLAYS_BEGIN", 9'000'000},        {"OVERLAYS_END", 9'250'000},
            {"DISTORTION_BEGIN", 9'500'000},      {"DISTORTION_END", 12'125'000},
        };
        for (const auto& [known, offset] : offsets)
            if (name == known) return offset;
        return 0;
    }
};

// The CPU counter runs in microseconds and stands still until the test moves it.
struct ScriptedClock {
    static constexpr uint64_t kFrequency = 1'000'000;
    std::shared_ptr<std::atomic<uint64_t>> now = std::make_shared<std::atomic<uint64_t>>(0);
    ProfilerClock Clock() const {
        auto ticks = now;
        return ProfilerClock{[ticks] { return ticks->load(); }, kFrequency};
    }
};

// Runs the test in a directory of its own, since profiles land in the current directory.
class WorkingDirectory {
public:
    WorkingDirectory() {
        char pattern[] = "/tmp/qarnix_profile_XXXXXX";
        path_ = mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~WorkingDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::vector<std::filesystem::path> Profiles() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            if (entry.path().filename().string().rfind("ProfileData_", 0) == 0) found.push_back(entry.path());
        return found;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace qarnix::test
