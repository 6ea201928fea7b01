// Process-wide state of the loaded library: directories, client id, message-box flag, service slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "qarnix/types.h"

namespace qarnix::sdk {

// Directories fixed by the initialisation functions; empty while unset.
// Each ends in '/'. Safe to read from any thread.
std::string DevicesDirectory();  // <config base>/Qarnix/Settings/Devices/
std::string SystemDirectory();   // <config base>/Qarnix/Settings/System/
std::string SdkDirectory();      // QARNIX_SDK with a trailing separator

void SetDirectories(std::string devices, std::string system, std::string sdk);
void ClearDirectories();

// The id the background process handed out at connect; kNoClientId (0xFF) before.
uint8_t ClientId();
void SetClientId(uint8_t id);

// Whether VR_Init shows a message box (rather than a log line) when the SDK is missing.
bool InteractiveMessageBox();
void SetInteractiveMessageBox(bool interactive);

int64_t PerformanceFrequency();
void SetPerformanceFrequency(int64_t frequency);

inline constexpr int kComponentTypeCount = 7;

// The singleton slot of a service type (an interface pointer as void*).
std::atomic<void*>& ServiceSlot(QarnixComponentType type);

}  // namespace qarnix::sdk
