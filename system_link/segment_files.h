// Where the shared-memory segments and their lock files live, and how the
// background process creates them.
#pragma once

#include <cstdint>
#include <string>

namespace qarnix {

std::string SegmentPath(const char* name);
std::string SegmentLockPath(const char* name);

// Creates the segment file afresh with `size` zero bytes (replacing an old one, which
// clients that still map it keep until their next lock) and its lock file, mode 0600.
// For the background process only.
bool CreateSegmentFiles(const char* name, uint32_t size);

// Removes the segment file (not its lock), so that clients see it as not published.
bool RemoveSegmentFile(const char* name);

}  // namespace qarnix
