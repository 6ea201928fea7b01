/*
 * Gathers the headset step's results into one folder under fixed names. PrepareOutputFolder runs
 * before the application and clears what an earlier run left under the step's names or prefixes.
 * WriteOutputs runs afterwards. It renames the profile the application wrote and starts the plot
 * tool as a child process on it. While the tool draws, it writes the pictures two at a time and
 * renames the screen capture. It then waits for the tool, and writes and prints the summary, which
 * lists only the files that were actually produced.
 */
#include "headset_outputs.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <optional>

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

// rfind starting at position 0 can only match at the very start, so this is a prefix test that
// never scans the rest of the text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The file of `folder` whose name starts with `prefix` (the newest, should there be several).
fs::path FindByPrefix(const fs::path& folder, const std::string& prefix) {
    // An empty path compares below any other path, so the first match always replaces it; after
    // that, the lexicographically greatest matching path is kept, and an empty result means
    // nothing matched.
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
    // The error_code overload keeps a failed rename from throwing; the failure shows up as an
    // empty result instead.
    fs::rename(found, folder / name, error);
    return error ? std::string() : name;
}

// The plot tool draws while the pictures are written; WaitFor tells whether it drew.
class ProfilePlot {
public:
    explicit ProfilePlot(const fs::path& folder) {
        // The plot tool is expected beside the running executable, whose path is read through the
        // /proc/self/exe link.
        std::string tool = (fs::read_symlink("/proc/self/exe").parent_path() / "qarnix_profile_plot").string();
        std::string csv = (folder / kProfileName).string();
        std::string png = (folder / kPlotName).string();
        // argv needs mutable char pointers and a null terminator; these locals only need to live
        // until posix_spawn returns.
        std::vector<char*> argv = {tool.data(), csv.data(), const_cast<char*>("-o"), png.data(), nullptr};
        // A failed spawn sets pid_ to -1, which WaitFor then reports as no plot.
        if (posix_spawn(&pid_, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    bool WaitFor() {
        if (pid_ <= 0) return false;
        int status = 0;
        waitpid(pid_, &status, 0);
        // pid_ is cleared after waiting, so a later call, including the destructor's, returns
        // false at once instead of waiting again.
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Reaps the child on any path that leaves without calling WaitFor, such as an exception thrown
    // while the pictures are written.
    ~ProfilePlot() { WaitFor(); }

private:
    pid_t pid_ = -1;
};

std::string PictureName(const ScanoutPicture& p, const std::map<uint32_t, std::string>& displayNames) {
    // displayNames.at throws std::out_of_range for a display with no name. For example, moment 2
    // on the display named left gives scanout_2_left.png.
    return kPictureStem + std::to_string(p.moment) + "_" + displayNames.at(p.displayId) + ".png";
}

// Encoding a panel-sized PNG takes about a second of processor time: the pictures are written
// two at a time. True for each picture written.
std::vector<bool> WritePictures(const fs::path& folder, const std::vector<ScanoutPicture>& pictures,
                                const std::map<uint32_t, std::string>& displayNames) {
    auto write = [&](size_t i) {
        const ScanoutPicture& p = pictures[i];
        // Four channels are passed, so the pixels are taken as four bytes per pixel, width by
        // height.
        return qarnix::framework::WritePng((folder / PictureName(p, displayNames)).string(), p.image.width,
                                           p.image.height, 4, p.image.pixels.data());
    };
    std::vector<bool> written(pictures.size(), false);
    // Pictures go in pairs: with five pictures, 0 and 1 run together, then 2 and 3, then 4 alone.
    // get waits for the second of each pair before the next pair starts, so at most two encodes
    // run at once.
    for (size_t i = 0; i < pictures.size(); i += 2) {
        std::future<bool> second;
        // With no partner, second stays default-constructed and invalid, which the valid check
        // below relies on.
        if (i + 1 < pictures.size()) second = std::async(std::launch::async, write, i + 1);
        written[i] = write(i);
        if (second.valid()) written[i + 1] = second.get();
    }
    return written;
}

}  // namespace

bool PrepareOutputFolder(const fs::path& folder) {
    std::error_code error;
    // Errors from creating the folder are ignored; the existence check that follows decides
    // instead, and it also covers a folder that was already there.
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) {
        std::printf("cannot create the output folder %s\n", folder.c_str());
        return false;
    }
    // Only entries under the step's names or prefixes are removed, so other files in the folder
    // stay, and removal errors are ignored.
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
    std::optional<ProfilePlot> plot;
    // The profile is renamed first because the plot tool is given its fixed name; the tool is
    // started only after that, so it draws while the pictures are encoded below.
    const bool profiled = !Rename(folder, kProfilePrefix, kProfileName).empty();
    if (profiled) plot.emplace(folder);
    const std::vector<bool> written = WritePictures(folder, pictures, displayNames);
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Pictures that failed to write are left out of the listing.
        if (!written[i]) continue;
        const ScanoutPicture& p = pictures[i];
        std::snprintf(line, sizeof line, "%-22s the %s display as scanned out after frame %d (vertical blank %u)\n",
                      PictureName(p, displayNames).c_str(), displayNames.at(p.displayId).c_str(), p.frame,
                      p.vblankCounter);
        listing += line;
    }
    // The capture is listed only when a file with its prefix existed and could be renamed.
    if (!Rename(folder, kScreenCapturePrefix, kCaptureName).empty())
        listing += std::string(kCaptureName) + "     the rendering service's screen capture: both eyes side by side\n";
    if (profiled) {
        listing += std::string(kProfileName) + "            the frame-timing profile (application and compositor)\n";
        // WaitFor blocks until the plot tool exits; a failed spawn or a nonzero exit status both
        // lead to the "no plot" line.
        listing += plot->WaitFor()
                       ? std::string(kPlotName) + "            the profile drawn by qarnix_profile_plot\n"
                       : std::string("(no ") + kPlotName + ": the profile holds no frame the plot could draw)\n";
    }
    const std::string text = SummaryText(summary) + "\nfiles:\n" + listing;
    // The file holds the summary and listing; the line naming summary.txt itself is added only to
    // the printed copy.
    std::ofstream(folder / kSummaryName) << text;
    std::printf("%s%s      this summary\nwritten to %s\n", text.c_str(), kSummaryName, folder.c_str());
}

}  // namespace demo
