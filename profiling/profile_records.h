// The records of the two frame rings. The rings take no lock: each ring has one writer
// (the application's thread, the compositor's thread) and readers on any thread, so every
// field is an atomic. Values are stored relaxed; a writer publishes a finished record by
// storing its ended flag and then the ring's write index with release ordering, and readers
// load the index and the flag with acquire ordering before reading the values.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "qarnix/profiling.h"

namespace qarnix::profiling {

inline constexpr uint32_t kRingSize = 3600;
inline constexpr uint32_t kGpuBaseCount = 2;
// Compositor value kept as a double: the late scheduling interval.
inline constexpr uint32_t kLateSchedulingValue = 4;

inline uint32_t NextIndex(uint32_t index) { return (index + 1) % kRingSize; }
inline uint32_t PreviousIndex(uint32_t index) { return (index + kRingSize - 1) % kRingSize; }

struct ClientRecord {
    std::atomic<uint32_t> frameIndex{0};
    std::atomic<uint64_t> values[kClientValueCount] = {};
    // GPU clock read at the frame's begin (the profile's GPU origin) and at its end.
    std::atomic<uint64_t> gpuBase[kGpuBaseCount] = {};
    std::atomic<uint8_t> begun{0};
    std::atomic<uint8_t> ended{0};

    void Clear() {
        ended.store(0, std::memory_order_relaxed);
        begun.store(0, std::memory_order_relaxed);
        frameIndex.store(0, std::memory_order_relaxed);
        for (auto& value : values) value.store(0, std::memory_order_relaxed);
        for (auto& base : gpuBase) base.store(0, std::memory_order_relaxed);
    }
    bool HasEnded() const { return ended.load(std::memory_order_acquire) != 0; }
    bool HasBegun() const { return begun.load(std::memory_order_relaxed) != 0; }
    uint64_t Value(uint32_t marker) const { return values[marker].load(std::memory_order_relaxed); }
};

struct CompositorRecord {
    std::atomic<uint32_t> frameIndex{0};
    std::atomic<uint32_t> clientIndex{0};  // the client record current when the frame began
    // Values 0-12; value 4 holds the bits of a double.
    std::atomic<uint64_t> values[kCompositorValueCount] = {};
    std::atomic<uint8_t> begun{0};
    std::atomic<uint8_t> ended{0};
    std::atomic<int32_t> appMiss{0};
    std::atomic<uint32_t> warpMiss{0};

    void Clear() {
        ended.store(0, std::memory_order_relaxed);
        begun.store(0, std::memory_order_relaxed);
        frameIndex.store(0, std::memory_order_relaxed);
        clientIndex.store(0, std::memory_order_relaxed);
        for (auto& value : values) value.store(0, std::memory_order_relaxed);
        appMiss.store(0, std::memory_order_relaxed);
        warpMiss.store(0, std::memory_order_relaxed);
    }
    bool HasEnded() const { return ended.load(std::memory_order_acquire) != 0; }
    bool HasBegun() const { return begun.load(std::memory_order_relaxed) != 0; }
    uint64_t Value(uint32_t marker) const { return values[marker].load(std::memory_order_relaxed); }
    void SetLateScheduling(double value) {
        values[kLateSchedulingValue].store(std::bit_cast<uint64_t>(value), std::memory_order_relaxed);
    }
    double LateScheduling() const { return std::bit_cast<double>(Value(kLateSchedulingValue)); }
    // The value as the getters hand it out: the late scheduling interval converted to an integer.
    uint64_t ValueAsInteger(uint32_t marker) const {
        return marker == kLateSchedulingValue ? static_cast<uint64_t>(LateScheduling()) : Value(marker);
    }
};

// A ring with its write index and frame counter. The index is the record being written.
template <typename Record>
struct FrameRing {
    Record records[kRingSize];
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> frameCounter{0};

    uint32_t WriteIndex() const { return writeIndex.load(std::memory_order_acquire); }
    Record& Current() { return records[writeIndex.load(std::memory_order_relaxed)]; }
    const Record& Last() const { return records[PreviousIndex(WriteIndex())]; }
    // Publishes the current record as ended and moves on to the next.
    void Advance() {
        const uint32_t index = writeIndex.load(std::memory_order_relaxed);
        records[index].ended.store(1, std::memory_order_release);
        writeIndex.store(NextIndex(index), std::memory_order_release);
        frameCounter.store(frameCounter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
};

using ClientRing = FrameRing<ClientRecord>;
using CompositorRing = FrameRing<CompositorRecord>;

}  // namespace qarnix::profiling
