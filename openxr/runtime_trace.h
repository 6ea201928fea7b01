// Test and diagnosis settings of the runtime, read from the environment once per session:
// - QARNIX_OPENXR_TRACE=<file>: one line per session state change ("state READY"), per frame
//   ended ("frame N"), per handle created or destroyed ("create Swapchain", "destroy Space"), per swapchain the
//   way its images reach the compositor ("swapchain shared" or "swapchain copied");
// - QARNIX_OPENXR_EXIT_AFTER_FRAMES=<n>: after n ended frames the runtime asks the session to
//   exit (through STOPPING, then EXITING once the application ends it), as a user would;
// - QARNIX_OPENXR_SCANOUT_DIR=<dir>: when the session ends, the last image each simulated
//   headset display scanned out is written there as display_<id>.png;
// - QARNIX_OPENXR_LOG=<file>: the library's log (the runtime's lines under "OpenXR") goes there;
// - QARNIX_OPENXR_COPY_IMAGES=1: swapchain images are copied at the frame's end even where
//   both contexts could share their memory (to compare and test both paths).
#pragma once
#include <cstdint>
#include <string>

namespace qarnix::openxr {

class RuntimeTrace {
public:
    static RuntimeTrace& Get();
    void Reload();  // reads the environment again
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint64_t ExitAfterFrames() const { return exitAfterFrames_; }
    const std::string& ScanoutDirectory() const { return scanoutDirectory_; }
    const std::string& LogFile() const { return logFile_; }
    bool CopyImages() const { return copyImages_; }

private:
    std::string path_;
    uint64_t exitAfterFrames_ = 0;  // 0: never
    std::string scanoutDirectory_;
    std::string logFile_;
    bool copyImages_ = false;
};

}  // namespace qarnix::openxr
