// Entry points: start-up and shut-down, the service getters, error texts.
#pragma once

#include <cstdint>

#include "qarnix/qarnix_api.h"
#include "qarnix/types.h"

namespace qarnix {

class IVRRendering;
class IVRSettings;
class IVRTracking;
class IVRUserInput;
class IVRLogger;
class IVRUserInterface;
class IVRPerformanceProfiling;

QARNIX_API EVRInitError VR_Init();
QARNIX_API void VR_Shutdown();
QARNIX_API uint8_t VR_ClientID();
QARNIX_API void* VR_GetGenericInterface(QarnixComponentType type, const char* name, EVRInitError* error);
QARNIX_API const char* VR_GetVRInitError(EVRInitError error);
QARNIX_API void GetInitErrorString(EVRInitError error, char* buffer, int32_t bufferSize);
// `buffer` must hold kMaxPath (260) bytes.
QARNIX_API void VR_GetSettingsPath(QarnixSettingsType type, char* buffer);

QARNIX_API IVRRendering* VRRendering();
QARNIX_API IVRSettings* VRSettings();
QARNIX_API IVRTracking* VRTracking();
QARNIX_API IVRUserInput* VRUserInput();
QARNIX_API IVRLogger* VRLogger();
QARNIX_API IVRUserInterface* VRUserInterface();
QARNIX_API IVRPerformanceProfiling* VRPerformanceProfiling();

// VR_GetGenericInterface under this name hands out the background process's own
// initialisation function, of this type.
inline constexpr const char* kInitBackgroundName = "VR_Init_Background";
using VRInitBackgroundFn = EVRInitError (*)();

}  // namespace qarnix

// Looks an exported function up by name; an unknown name yields the value 2.
QARNIX_C_API void* GetSDKProcAddress(const char* name);
