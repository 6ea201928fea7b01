// The whole text a settings store dumps, through its public interface.
#pragma once

#include <string>

#include "qarnix/settings.h"

namespace qarnix {

// Sizes, then dumps; `text` gets the document without its terminator.
EVRSettingsError DumpSettingsText(IVRSettings* settings, std::string* text);

}  // namespace qarnix
