// The built-in settings documents: every key the library knows with its
// default, and the firmware-to-lens map.
#pragma once

namespace qarnix {

extern const char* const kDefaultSettingsDocument;
extern const char* const kLensMapDocument;

}  // namespace qarnix
