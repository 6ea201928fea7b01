// GetSDKProcAddress: the C lookup table of exported functions.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "qarnix/sdk.h"
#include "qarnix/tracking_setup.h"
#include "qarnix/user_input.h"

namespace {

// What an unknown name yields: a recognisable non-null value.
void* const kUnknownProcAddress = reinterpret_cast<void*>(uintptr_t{2});

// Converts each exported function pointer to void* so that all of them fit one map type. Callers
// must cast the result back to the exact signature.
template <typename Function>
void* Address(Function* function) {
    return reinterpret_cast<void*>(function);
}

// The table is a function-local static, so C++ initialises it exactly once. Keys match exactly and
// case-sensitively. VRUserInterface and VRPerformanceProfiling are not listed and are treated as
// unknown names.
const std::unordered_map<std::string, void*>& ProcTable() {
    // Built once, safely against concurrent first calls.
    static const std::unordered_map<std::string, void*> table = {
        {"VR_Init", Address(&qarnix::VR_Init)},
        {"VR_Shutdown", Address(&qarnix::VR_Shutdown)},
        {"PhaseSpaceRigidBodyMarkersFromConfigFile", Address(&qarnix::PhaseSpaceRigidBodyMarkersFromConfigFile)},
        {"AddLighthouseRigidbodyFromConfigFile", Address(&qarnix::AddLighthouseRigidbodyFromConfigFile)},
        {"VRTracking", Address(&qarnix::VRTracking)},
        {"VRRendering", Address(&qarnix::VRRendering)},
        {"VRUserInput", Address(&qarnix::VRUserInput)},
        {"VRSettings", Address(&qarnix::VRSettings)},
        {"VRLogger", Address(&qarnix::VRLogger)},
        {"AddInputDeviceFromFile", Address(&qarnix::AddInputDeviceFromFile)},
        {"InitHmdTracking", Address(&qarnix::InitHmdTracking)},
        {"YeiSettings", Address(&qarnix::YeiSettings)},
        {"IteSettings", Address(&qarnix::IteSettings)},
        {"PhaseSpaceSettings", Address(&qarnix::PhaseSpaceSettings)},
        {"ImuPhaseSpaceFusionSettings", Address(&qarnix::ImuPhaseSpaceFusionSettings)},
    };
    return table;
}

}  // namespace

// Never returns null. A null name and an unknown name both give kUnknownProcAddress, so callers
// must compare against that value rather than against null.
void* GetSDKProcAddress(const char* name) {
    if (name == nullptr) return kUnknownProcAddress;
    try {
        const auto& table = ProcTable();
        // find builds a std::string from the name. Its allocation may throw, which the catch below
        // turns into the unknown value.
        auto it = table.find(name);
        return it == table.end() ? kUnknownProcAddress : it->second;
    } catch (...) {
        return kUnknownProcAddress;
    }
}
