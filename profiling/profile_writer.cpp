// Formats the CSV profile from the two rings.
#include "profiling/profile_writer.h"

#include <cstdio>

#include "profiling/profiling_texts.h"

namespace qarnix::profiling {

namespace {

// Before the compositor ring has wrapped, the profile skips the first frames, which start
// before the application's frames and the displays have settled.
constexpr uint32_t kFirstRecordBeforeWrap = 3;
constexpr double kMsPerSecond = 1000.0;

// Ticks since the origin in ms; the difference wraps as an unsigned 64-bit value.
double DurationMs(uint64_t ticks, uint64_t origin, uint64_t frequency) {
    if (frequency == 0) return 0.0;
    return static_cast<double>(ticks - origin) * kMsPerSecond / static_cast<double>(frequency);
}

// The first compositor record of the profile, or kRingSize when there is none to write.
uint32_t StartRecord(const ClientRing& client, const CompositorRing& compositor, uint32_t writeIndex) {
    uint32_t start = NextIndex(writeIndex);
    if (!compositor.records[start].HasEnded()) return kFirstRecordBeforeWrap;
    // A wrapped ring whose frames never showed an ended application frame has no start:
    // look once around the ring, not forever.
    for (uint32_t step = 0; step < kRingSize; ++step, start = NextIndex(start)) {
        if (start == writeIndex) break;
        const uint32_t linked = compositor.records[start].clientIndex.load(std::memory_order_relaxed);
        if (client.records[linked].HasEnded()) return start;
    }
    return kRingSize;
}

}  // namespace

std::string FormatProfile(const ClientRing& client, const CompositorRing& compositor, const ProfileClocks& clocks,
                          bool aswActive) {
    std::string text = kProfileHeader;
    const uint32_t writeIndex = compositor.WriteIndex();
    const uint32_t s = StartRecord(client, compositor, writeIndex);
    if (s == kRingSize) return text;
    const uint32_t n = NextIndex(s);

    const CompositorRecord& first = compositor.records[s];
    const uint64_t cpuOrigin = client.records[first.clientIndex.load(std::memory_order_relaxed)].Value(0);
    const uint32_t nClient = compositor.records[n].clientIndex.load(std::memory_order_relaxed);
    const uint64_t gpuOrigin = client.records[nClient].gpuBase[0].load(std::memory_order_relaxed);
    const auto cpuMs = [&](uint64_t ticks) { return DurationMs(ticks, cpuOrigin, clocks.cpuFrequency); };
    const auto gpuMs = [&](uint64_t ticks) { return DurationMs(ticks, gpuOrigin, clocks.gpuFrequency); };

    char line[256];
    // A frame that has not ended (the ring holds fewer frames than the start skips) ends the profile too.
    for (uint32_t c = s, d = n; d != writeIndex && compositor.records[d].HasEnded(); c = d, d = NextIndex(d)) {
        const CompositorRecord& cr = compositor.records[c];
        const CompositorRecord& dr = compositor.records[d];
        const ClientRecord& cClient = client.records[cr.clientIndex.load(std::memory_order_relaxed)];
        const ClientRecord& dClient = client.records[dr.clientIndex.load(std::memory_order_relaxed)];
        const int length = std::snprintf(
            line, sizeof line, kProfileLine,
            static_cast<int>(cr.frameIndex.load(std::memory_order_relaxed) -
                             first.frameIndex.load(std::memory_order_relaxed)),
            cpuMs(cClient.Value(0)), cpuMs(cClient.Value(3)), gpuMs(dClient.Value(7)), gpuMs(dr.Value(9)),
            gpuMs(dr.Value(12)), cpuMs(cr.Value(5)), static_cast<int>(cr.appMiss.load(std::memory_order_relaxed)),
            static_cast<int>(cr.warpMiss.load(std::memory_order_relaxed)), aswActive ? 1 : 0);
        if (length > 0) text.append(line, static_cast<size_t>(length) < sizeof line ? length : sizeof line - 1);
    }
    return text;
}

}  // namespace qarnix::profiling
