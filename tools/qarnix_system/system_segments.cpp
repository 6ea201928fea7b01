// Each access to a segment holds its lock, as clients do.
#include "tools/qarnix_system/system_segments.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "qarnix/sdk.h"
#include "core/log.h"
#include "settings/settings_dump.h"
#include "system_link/segment_files.h"
#include "tools/qarnix_system/system_texts.h"

namespace qarnix::system {

namespace {

// Room for clients to write back a user layer larger than ours.
constexpr uint32_t kMinSettingsSegmentSize = 256 * 1024;
// The segment is twice the text size, but at least 256 KiB. A text of 200000 characters is 200001
// bytes with its NUL, so the segment gets 400002 bytes.
constexpr uint32_t kSettingsGrowthFactor = 2;
// Bounds layout: a uint32_t count followed by that many x, z float pairs, in host byte order. Four
// corners take 4 + 4 × 8 = 36 bytes.
constexpr uint32_t kBoundsCountSize = sizeof(uint32_t);
constexpr uint32_t kBoundsPointSize = 2 * sizeof(float);  // x then z

std::string SettingsText() {
    std::string text;
    // If the dump fails, the segment holds the JSON text "null" instead of a partial document.
    if (DumpSettingsText(VRSettings(), &text) != VRSettingsError_None) return "null";
    return text;
}

uint32_t BoundsSize(const SystemConfig& config) {
    return kBoundsCountSize + static_cast<uint32_t>(config.bounds.size()) * kBoundsPointSize;
}

// Copies from offset 0 while the segment's lock is held. Unlock is only called when Lock returned
// memory.
bool WriteSegment(SharedMemorySegment& segment, const void* data, uint32_t size) {
    uint8_t* at = segment.Lock(0, size);
    if (at == nullptr) return false;
    std::memcpy(at, data, size);
    segment.Unlock();
    return true;
}

bool WriteBounds(SharedMemorySegment& segment, const SystemConfig& config) {
    std::vector<uint8_t> bytes(BoundsSize(config));
    const uint32_t count = static_cast<uint32_t>(config.bounds.size());
    std::memcpy(bytes.data(), &count, kBoundsCountSize);
    for (size_t i = 0; i < config.bounds.size(); ++i) {
        const float xz[2] = {config.bounds[i].x, config.bounds[i].z};
        std::memcpy(bytes.data() + kBoundsCountSize + i * kBoundsPointSize, xz, kBoundsPointSize);
    }
    return WriteSegment(segment, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Keeps what a client committed for the next start.
void SaveSettingsFile() {
    // The buffer starts zeroed, so a path that is never filled in reads as empty and the save is
    // skipped.
    char path[kMaxPath] = {};
    VR_GetSettingsPath(SettingsType_SettingsFile, path);
    if (path[0] == '\0') return;
    std::error_code ignored;
    // A failure to create the directories is ignored here; it shows up as a failed dump, which is
    // logged.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (DumpSettingsToFile(VRSettings(), path) != VRSettingsError_None)
        SdkLog(kCategorySystem, LogLevel_Warning, kLogSettingsNotSaved, path);
}

}  // namespace

// The size is fixed at creation. A client's write-back larger than the segment cannot fit.
bool SystemSegments::Create(std::string* error) {
    std::lock_guard lock(mutex_);
    const std::string text = SettingsText();
    // The size includes the terminating NUL, which is copied with the text.
    const uint32_t textSize = static_cast<uint32_t>(text.size() + 1);
    const uint32_t settingsSize = std::max(kMinSettingsSegmentSize, textSize * kSettingsGrowthFactor);
    // Set before anything is created, so Remove and the destructor clean up after a partial
    // failure too.
    created_ = true;
    if (!CreateSegmentFiles(kSettingsSegmentName, settingsSize) ||
        !CreateSegmentFiles(kBoundsSegmentName, BoundsSize(config_))) {
        *error = "cannot create the shared-memory segments in the IPC directory";
        return false;
    }
    settings_.Open(kSettingsSegmentName);
    bounds_.Open(kBoundsSegmentName);
    if (!WriteSegment(settings_, text.c_str(), textSize) || !WriteBounds(bounds_, config_)) {
        *error = "cannot write the shared-memory segments";
        return false;
    }
    SdkLog(kCategorySystem, LogLevel_Info, kLogSegmentsPublished, unsigned(text.size()), unsigned(settingsSize),
           unsigned(config_.bounds.size()));
    return true;
}

EVRSettingsError SystemSegments::ReloadSettings() {
    std::lock_guard lock(mutex_);
    const uint8_t* at = settings_.Lock(0, 0);
    if (at == nullptr) return VRSettingsError_File;
    // Whatever a client wrote, the text ends with the segment at the latest.
    const std::string text = SegmentText(at, settings_.RemainingSize(0));
    // The segment lock is released before parsing and saving, so other processes only wait for the
    // copy.
    settings_.Unlock();
    IVRSettings* settings = VRSettings();
    // A missing settings store is reported as a memory error without touching the file.
    if (settings == nullptr) return VRSettingsError_Memory;
    const EVRSettingsError result = settings->LoadJson(text.c_str());
    SdkLog(kCategorySystem, result == VRSettingsError_None ? LogLevel_Info : LogLevel_Warning, kLogSettingsReloaded,
           int(result));
    // Only a document that loaded is saved, so a rejected write-back never overwrites
    // settings.json.
    if (result == VRSettingsError_None) SaveSettingsFile();
    return result;
}

void SystemSegments::PublishBounds() {
    std::lock_guard lock(mutex_);
    // Passed as an argument to "%s", so the text is never read as a format.
    if (!WriteBounds(bounds_, config_)) SdkLog(kCategorySystem, LogLevel_Warning, "%s", kLogBoundsNotPublished);
}

// The created_ guard makes a second call do nothing, so both Stop and the destructor can call it.
void SystemSegments::Remove() {
    std::lock_guard lock(mutex_);
    if (!created_) return;
    created_ = false;
    RemoveSegmentFile(kSettingsSegmentName);
    RemoveSegmentFile(kBoundsSegmentName);
}

}  // namespace qarnix::system
