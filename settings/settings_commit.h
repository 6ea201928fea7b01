// CommitSettings: publish the user layer in the shared settings segment and
// tell the background process.
#pragma once

#include "qarnix/settings.h"

namespace qarnix {

class VRSettingsImpl;

EVRSettingsError CommitUserSettings(VRSettingsImpl& settings);

// The user layer written into the shared settings segment (zero-terminated);
// false when the segment is missing or too small (reported by the segment).
bool PublishUserSettings(VRSettingsImpl& settings);

}  // namespace qarnix
