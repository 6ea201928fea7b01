// The display driver of the process: the simulated headset displays described by
// QarnixSystem (display_description.h) unless a test or tool installed another.
#pragma once

#include "platform/display_driver.h"

namespace qarnix::framework {

platform::DisplayDriver& ProcessDisplayDriver();
// Installs a driver for the whole process (not owned); null restores the default.
void SetProcessDisplayDriver(platform::DisplayDriver* driver);

}  // namespace qarnix::framework
