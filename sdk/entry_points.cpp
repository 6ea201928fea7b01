// VR_GetGenericInterface, the seven singleton getters and VR_ClientID.
#include "qarnix/sdk.h"

#include <cstring>

#include "core/log.h"
#include "sdk/sdk_state.h"
#include "sdk/sdk_texts.h"
#include "sdk/services.h"
#include "sdk/vr_init.h"

namespace qarnix {

namespace {

// Returns the cached service of a type, creating it on first use. The slot is read first, and only
// a null slot leads to VR_GetGenericInterface. Its error output is discarded and its result is
// stored even when it is null, so an unknown type, an unbuilt service or a throwing constructor
// leaves the slot empty and is tried again on the next call.
template <typename Interface>
Interface* Singleton(QarnixComponentType type) {
    std::atomic<void*>& slot = sdk::ServiceSlot(type);
    void* service = slot.load();
    if (service == nullptr) {
        EVRInitError error = VRInitError_None;
        service = VR_GetGenericInterface(type, kSdkVersion, &error);
        slot.store(service);
    }
    return static_cast<Interface*>(service);
}

}  // namespace

// Each call that reaches the service table builds a new instance through entry->create. Only the
// Singleton getters cache one per type. The error output, when given, is always reset to
// VRInitError_None, and failures show only as a null result.
void* VR_GetGenericInterface(QarnixComponentType type, const char* name, EVRInitError* error) {
    if (error != nullptr) *error = VRInitError_None;
    // The name matters only when it equals kInitBackgroundName. Then the function address of
    // VR_InitBackground is returned and the type is ignored.
    if (name != nullptr && std::strcmp(name, kInitBackgroundName) == 0)
        return reinterpret_cast<void*>(&sdk::VR_InitBackground);
    const sdk::ServiceEntry* entry = sdk::FindService(type);
    if (entry == nullptr) {
        SdkLog(sdk::kCategoryQarnix, LogLevel_Error, "%s", sdk::kLogUnknownInterface);
        return nullptr;
    }
    // A type can be in the table without a constructor. It is logged with its numeric value.
    if (entry->create == nullptr) {
        SdkLog(sdk::kCategoryQarnix, LogLevel_Error, sdk::kLogServiceNotBuilt, int(type));
        return nullptr;
    }
    // An exception from a constructor becomes a null result.
    try {
        return entry->create();
    } catch (...) {
        return nullptr;  // nothing crosses the library boundary
    }
}

// Each getter shares its slot with DestroySingleton, so after teardown the next call builds the
// service afresh.
IVRRendering* VRRendering() { return Singleton<IVRRendering>(ComponentType_Rendering); }
IVRSettings* VRSettings() { return Singleton<IVRSettings>(ComponentType_Settings); }
IVRTracking* VRTracking() { return Singleton<IVRTracking>(ComponentType_Tracking); }
IVRUserInput* VRUserInput() { return Singleton<IVRUserInput>(ComponentType_UserInput); }
IVRLogger* VRLogger() { return Singleton<IVRLogger>(ComponentType_Logger); }
IVRUserInterface* VRUserInterface() { return Singleton<IVRUserInterface>(ComponentType_UserInterface); }
IVRPerformanceProfiling* VRPerformanceProfiling() {
    return Singleton<IVRPerformanceProfiling>(ComponentType_PerformanceProfiling);
}

// Holds kNoClientId until the connect step of VR_Init stores the id returned by the background
// process.
uint8_t VR_ClientID() { return sdk::ClientId(); }

}  // namespace qarnix
