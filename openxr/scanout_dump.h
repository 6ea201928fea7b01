// Writes what the simulated headset displays last scanned out as PNG files (the runtime's
// QARNIX_OPENXR_SCANOUT_DIR setting), so that a test can see an application's frames on the
// headset without linking the runtime.
#pragma once
#include <string>

namespace qarnix::openxr {

// Asks the simulated display driver to keep copies of scanned-out images; false when the
// process's displays are not simulated.
bool RetainScanouts();
// One display_<id>.png per display held by the process; the number written.
int WriteLastScanouts(const std::string& directory);

}  // namespace qarnix::openxr
