// Waits of VR_Init around the background process; tests shorten them, the product keeps the defaults.
#pragma once

#include <cstdint>

namespace qarnix::sdk {

struct InitTiming {
    uint32_t statusPollIntervalMs = 500;  // pause between two status requests
    uint32_t statusPollRetries = 100;     // status requests after the first one
    uint32_t backgroundStartWaitMs = 1000;  // pause after starting the background process
};

InitTiming CurrentInitTiming();
void SetInitTiming(const InitTiming& timing);

}  // namespace qarnix::sdk
