// Process-wide state, and what the library does once when it is loaded.
#include "sdk/sdk_state.h"

#include <mutex>

#include "framework/report.h"
#include "platform/environment.h"
#include "sdk/sdk_texts.h"
#include "system_link/system_message.h"

namespace qarnix::sdk {

namespace {

// The three directories sit under one mutex, so SetDirectories replaces them together and no
// reader sees a mix of old and new values.
struct Directories {
    std::mutex mutex;
    std::string devices;
    std::string system;
    std::string sdk;
};

Directories& Dirs() {
    static Directories* dirs = new Directories;  // outlives every other static user
    return *dirs;
}

// Starts at kNoClientId until the connect step stores an id.
std::atomic<uint8_t> g_clientId{kNoClientId};
// True until QARNIX_INTERACTIVE_MESSAGE_BOX is read as "false" during initialisation.
std::atomic<bool> g_interactiveMessageBox{true};
// Zero until CommonInit stores the platform counter frequency.
std::atomic<int64_t> g_performanceFrequency{0};
// One slot per component type, indexed by the enum value. Static storage makes every slot start as
// null.
std::atomic<void*> g_services[kComponentTypeCount];

// Read once at load: "true" lets framework reports show message boxes, "false" keeps them quiet.
__attribute__((constructor)) void ReadMessageBoxSuppressionAtLoad() {
    // Only the exact text "false" suppresses reports. An unset variable or any other value passes
    // false. This is separate from g_interactiveMessageBox, which initialisation reads again
    // later.
    auto value = platform::GetEnv(kEnvInteractiveMessageBox);
    framework::SetMessageBoxSuppressed(value && *value == kFalseText);
}

}  // namespace

// Returns a copy taken under the lock, so the caller's string stays valid after a later
// SetDirectories.
std::string DevicesDirectory() {
    std::lock_guard lock(Dirs().mutex);
    return Dirs().devices;
}

std::string SystemDirectory() {
    std::lock_guard lock(Dirs().mutex);
    return Dirs().system;
}

std::string SdkDirectory() {
    std::lock_guard lock(Dirs().mutex);
    return Dirs().sdk;
}

void SetDirectories(std::string devices, std::string system, std::string sdk) {
    std::lock_guard lock(Dirs().mutex);
    Dirs().devices = std::move(devices);
    Dirs().system = std::move(system);
    Dirs().sdk = std::move(sdk);
}

// Empties all three directories, after which VR_GetSettingsPath yields empty paths.
void ClearDirectories() { SetDirectories({}, {}, {}); }

uint8_t ClientId() { return g_clientId.load(); }
void SetClientId(uint8_t id) { g_clientId.store(id); }

bool InteractiveMessageBox() { return g_interactiveMessageBox.load(); }
void SetInteractiveMessageBox(bool interactive) { g_interactiveMessageBox.store(interactive); }

int64_t PerformanceFrequency() { return g_performanceFrequency.load(); }
void SetPerformanceFrequency(int64_t frequency) { g_performanceFrequency.store(frequency); }

std::atomic<void*>& ServiceSlot(QarnixComponentType type) { return g_services[int(type)]; }

}  // namespace qarnix::sdk
