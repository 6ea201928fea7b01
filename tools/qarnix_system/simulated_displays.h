// Plugging the simulated headset's displays in: the description the display driver of every
// application process enumerates (framework/display_description.h).
#pragma once

#include "tools/qarnix_system/system_config.h"

namespace qarnix::system {

// Writes the description into the IPC directory; logs and returns false on failure.
bool PublishSimulatedDisplays(const SystemConfig& config);
// Removes it again (the headset is unplugged when QarnixSystem stops).
void WithdrawSimulatedDisplays();

}  // namespace qarnix::system
