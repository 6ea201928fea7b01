// The CSV profile: one line per pair of consecutive compositor frames, with the application
// frame each of them showed.
#pragma once

#include <cstdint>
#include <string>

#include "profiling/profile_records.h"

namespace qarnix::profiling {

struct ProfileClocks {
    uint64_t cpuFrequency = 0;  // ticks per second; durations of an unknown clock are 0
    uint64_t gpuFrequency = 0;
};

// The whole profile text, header included. The rings must not be written meanwhile
// (profiling is switched off around it).
std::string FormatProfile(const ClientRing& client, const CompositorRing& compositor, const ProfileClocks& clocks,
                          bool aswActive);

}  // namespace qarnix::profiling
