// The shared-memory segments QarnixSystem publishes: its settings document
// (which clients may write back) and the play-area bounds polygon.
#pragma once

#include <mutex>
#include <string>

#include "qarnix/settings.h"
#include "system_link/shared_memory_segment.h"
#include "tools/qarnix_system/system_config.h"

namespace qarnix::system {

class SystemSegments {
public:
    explicit SystemSegments(const SystemConfig& config) : config_(config) {}
    ~SystemSegments() { Remove(); }
    SystemSegments(const SystemSegments&) = delete;
    SystemSegments& operator=(const SystemSegments&) = delete;

    // Creates both segments with their locks and fills them: the user layer of
    // the library's main settings store and the configured bounds.
    bool Create(std::string* error);
    // Takes the settings a client committed into the main store and keeps them
    // in settings.json; the result is the client's reply.
    EVRSettingsError ReloadSettings();
    // Writes the configured polygon into the bounds segment again.
    void PublishBounds();
    // Removes the segment files: clients see nothing published any more.
    void Remove();

private:
    const SystemConfig& config_;
    std::mutex mutex_;  // handlers run on a thread per connection
    SharedMemorySegment settings_;
    SharedMemorySegment bounds_;
    bool created_ = false;
};

}  // namespace qarnix::system
