// What an OpenXR application left behind on the runtime: the runtime's trace file (session
// states, ended frames, the application's creates and destroys) and the images the simulated
// headset displays scanned out, read back as PNG files.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/image.h"

namespace qarnix::test {

struct RunRecord {
    std::vector<std::string> states;
    uint64_t frames = 0;  // the last "frame N" line
    std::map<std::string, int> created;
    std::map<std::string, int> destroyed;
    std::map<std::string, int> swapchains;  // how many swapchains went each way: "shared", "copied"
};

inline RunRecord ReadRunRecord(const std::filesystem::path& trace) {
    RunRecord record;
    std::ifstream in(trace);
    std::string word, rest;
    while (in >> word >> rest) {
        if (word == "state") record.states.push_back(rest);
        else if (word == "frame") record.frames = std::strtoull(rest.c_str(), nullptr, 10);
        else if (word == "create") ++record.created[rest];
        else if (word == "destroy") ++record.destroyed[rest];
        else if (word == "swapchain") ++record.swapchains[rest];
    }
    return record;
}

// A session that runs, is asked to exit and is ended, in the order OpenXR gives.
inline const std::vector<std::string> kExitSequence = {"IDLE",    "READY",        "SYNCHRONIZED", "VISIBLE", "FOCUSED",
                                                       "VISIBLE", "SYNCHRONIZED", "STOPPING",     "IDLE",    "EXITING"};

inline bool Near(const uint8_t* p, const uint8_t rgb[3], int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(rgb[c])) > tolerance) return false;
    return true;
}

// Pixel counts of a scanned-out image: of one colour, black (outside the lenses' view, or a
// plane without an image) and anything else.
struct ColourCounts {
    uint64_t matching = 0;
    uint64_t black = 0;
    uint64_t other = 0;
};

template <typename Matches>
ColourCounts CountColour(const framework::Image& image, Matches&& matches) {
    ColourCounts counts;
    constexpr int kBlackLimit = 8;
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const uint8_t* p = &image.pixels[i];
        if (matches(p)) ++counts.matching;
        else if (p[0] < kBlackLimit && p[1] < kBlackLimit && p[2] < kBlackLimit) ++counts.black;
        else ++counts.other;
    }
    return counts;
}

// The most frequent colour that is not black, as "r g b", for failure messages.
inline std::string DominantColour(const framework::Image& image) {
    std::map<uint32_t, uint64_t> counts;
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const uint32_t key = uint32_t(image.pixels[i]) << 16 | uint32_t(image.pixels[i + 1]) << 8 | image.pixels[i + 2];
        if (key != 0) ++counts[key];
    }
    uint32_t best = 0;
    uint64_t most = 0;
    for (const auto& [key, count] : counts)
        if (count > most) most = count, best = key;
    return std::to_string(best >> 16) + " " + std::to_string((best >> 8) & 0xFF) + " " + std::to_string(best & 0xFF);
}

inline std::vector<std::filesystem::path> ScanoutImages(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> images;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
        if (entry.path().filename().string().rfind("display_", 0) == 0) images.push_back(entry.path());
    return images;
}

inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qarnix::test
