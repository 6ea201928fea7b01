// The main settings store through the service registry.
#include "sdk/settings_stores.h"

#include "qarnix/sdk.h"

namespace qarnix::sdk {

VRSettingsImpl& MainSettings() {
    // The settings slot only ever holds a VRSettingsImpl.
    return *static_cast<VRSettingsImpl*>(VRSettings());
}

}  // namespace qarnix::sdk
