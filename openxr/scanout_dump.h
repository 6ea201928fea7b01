// Writes what the simulated headset displays last scanned out as PNG files (the runtime's
// QARNIX_OPENXR_SCANOUT_DIR setting), so that a test can see an application's frames on the
// headset without linking the runtime.
#pragma once
#include <string>

namespace qarnix::openxr {

// Asks the simulated display driver to keep copies of what it scans out from now on (a copy
// per present: only when the setting asks for the images); false when the process's displays
// are not simulated.
bool RetainScanouts();
// One display_<id>.png per display held by the process, of the latest scanned-out present
// that has a copy (waiting a bounded time for one); the number written.
int WriteLastScanouts(const std::string& directory);

}  // namespace qarnix::openxr
