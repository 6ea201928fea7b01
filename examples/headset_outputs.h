// The files of the headset step: the displays' pictures, the screen capture, the profile with
// its plot and the summary, under fixed names in one folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "headset_observer.h"
#include "headset_summary.h"

namespace demo {

// The application's screen capture file name starts with this.
inline constexpr const char* kScreenCapturePrefix = "screen_capture_";

// Creates the folder and removes what an earlier run left there under the step's names.
bool PrepareOutputFolder(const std::filesystem::path& folder);

// Writes the pictures ("scanout_<moment>_<display name>.png"), gives the capture and the
// profile their fixed names, draws the profile's plot, writes "summary.txt" and prints it.
void WriteOutputs(const std::filesystem::path& folder, const std::vector<ScanoutPicture>& pictures,
                  const std::map<uint32_t, std::string>& displayNames, const HeadsetRunSummary& summary);

}  // namespace demo
