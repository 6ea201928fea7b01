// Directory set-up shared by both initialisation functions.
#pragma once

namespace qarnix::sdk {

// Fixes the devices, system and SDK directories from the environment; true only
// when all three are known. Directories that cannot be established stay unset.
bool SetUpDirectories();

}  // namespace qarnix::sdk
