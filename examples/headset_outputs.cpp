#include "headset_outputs.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "framework/image.h"

extern char** environ;

namespace demo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProfilePrefix = "ProfileData_";  // what WriteProfile names its file
constexpr const char* kCaptureName = "screen_capture.png";
constexpr const char* kProfileName = "profile.csv";
constexpr const char* kPlotName = "profile.png";
constexpr const char* kSummaryName = "summary.txt";
constexpr const char* kPictureStem = "scanout_";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The file of `folder` whose name starts with `prefix` (the newest, should there be several).
fs::path FindByPrefix(const fs::path& folder, const std::string& prefix) {
    fs::path found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (StartsWith(entry.path().filename().string(), prefix) && entry.path() > found) found = entry.path();
    return found;
}

// Gives the file found by its prefix a fixed name; the name when there was one, else empty.
std::string Rename(const fs::path& folder, const std::string& prefix, const char* name) {
    const fs::path found = FindByPrefix(folder, prefix);
    if (found.empty()) return {};
    std::error_code error;
    fs::rename(found, folder / name, error);
    return error ? std::string() : name;
}

bool DrawProfilePlot(const fs::path& folder) {
    std::string tool = (fs::read_symlink("/proc/self/exe").parent_path() / "qarnix_profile_plot").string();
    std::string csv = (folder / kProfileName).string();
    std::string png = (folder / kPlotName).string();
    std::vector<char*> argv = {tool.data(), csv.data(), const_cast<char*>("-o"), png.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool PrepareOutputFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) {
        std::printf("cannot create the output folder %s\n", folder.c_str());
        return false;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (StartsWith(name, kPictureStem) || StartsWith(name, kScreenCapturePrefix) ||
            StartsWith(name, kProfilePrefix) || name == kCaptureName || name == kProfileName || name == kPlotName ||
            name == kSummaryName)
            fs::remove(entry.path(), error);
    }
    return true;
}

void WriteOutputs(const fs::path& folder, const std::vector<ScanoutPicture>& pictures,
                  const std::map<uint32_t, std::string>& displayNames, const HeadsetRunSummary& summary) {
    std::string listing;
    char line[256];
    for (const ScanoutPicture& p : pictures) {
        const std::string name = kPictureStem + std::to_string(p.moment) + "_" + displayNames.at(p.displayId) + ".png";
        if (!qarnix::framework::WritePng((folder / name).string(), p.image.width, p.image.height, 4,
                                         p.image.pixels.data()))
            continue;
        std::snprintf(line, sizeof line, "%-22s the %s display as scanned out after frame %d (vertical blank %u)\n",
                      name.c_str(), displayNames.at(p.displayId).c_str(), p.frame, p.vblankCounter);
        listing += line;
    }
    if (!Rename(folder, kScreenCapturePrefix, kCaptureName).empty())
        listing += std::string(kCaptureName) + "     the rendering service's screen capture: both eyes side by side\n";
    if (!Rename(folder, kProfilePrefix, kProfileName).empty()) {
        listing += std::string(kProfileName) + "            the frame-timing profile (application and compositor)\n";
        listing += DrawProfilePlot(folder)
                       ? std::string(kPlotName) + "            the profile drawn by qarnix_profile_plot\n"
                       : std::string("(no ") + kPlotName + ": the profile holds no frame the plot could draw)\n";
    }
    const std::string text = SummaryText(summary) + "\nfiles:\n" + listing;
    std::ofstream(folder / kSummaryName) << text;
    std::printf("%s%s      this summary\nwritten to %s\n", text.c_str(), kSummaryName, folder.c_str());
}

}  // namespace demo
