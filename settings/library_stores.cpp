// The private stores exist before VR_Init and keep their contents across VR_Shutdown.
#include "settings/library_stores.h"

namespace qarnix {

VRSettingsImpl& HmdSettingsStore() {
    static VRSettingsImpl store;
    return store;
}

VRSettingsImpl& LensMapStore() {
    static VRSettingsImpl store;
    return store;
}

}  // namespace qarnix
