// IsOfferedExtension.
#include "openxr/extensions.h"

namespace qarnix::openxr {

// Linear scan of kExtensions by exact, case-sensitive comparison; an unlisted or empty name gives
// false.
bool IsOfferedExtension(const std::string& name) {
    for (const ExtensionInfo& e : kExtensions)
        if (name == e.name) return true;
    return false;
}

}  // namespace qarnix::openxr
