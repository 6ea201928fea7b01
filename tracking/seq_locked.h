// A value that one thread writes and any thread reads without a lock. The writer fills the
// spare of two slots, each behind a sequence counter, and then makes it the latest; a reader
// takes the latest slot, or the other one while the latest is being rewritten, and reads
// again only if a slot changed under it. A reader never waits for a writer that was
// interrupted halfway (a time-critical reader would otherwise spin on it).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qarnix {

template <typename T>
class SeqLocked {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SeqLocked() {
        Store(T{});
        Store(T{});  // both slots hold a value from the start
    }
    SeqLocked(const SeqLocked&) = delete;
    SeqLocked& operator=(const SeqLocked&) = delete;

    // One writer at a time (the caller keeps writers apart).
    void Store(const T& value) {
        uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof(T));
        const uint32_t spare = 1u - latest_.load(std::memory_order_relaxed);
        Slot& slot = slots_[spare];
        const uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
        slot.sequence.store(sequence + 1, std::memory_order_relaxed);  // odd: being written
        // Release stores: a reader that sees a new word also sees the odd count before it.
        for (uint32_t i = 0; i < kWords; ++i) slot.words[i].store(words[i], std::memory_order_release);
        slot.sequence.store(sequence + 2, std::memory_order_release);
        latest_.store(spare, std::memory_order_release);
    }

    T Load() const {
        uint64_t words[kWords];
        for (;;) {
            const uint32_t latest = latest_.load(std::memory_order_acquire);
            if (TryRead(slots_[latest], words) || TryRead(slots_[1u - latest], words)) break;
        }
        T value;
        std::memcpy(&value, words, sizeof(T));
        return value;
    }

private:
    static constexpr uint32_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    struct Slot {
        std::atomic<uint32_t> sequence{0};
        std::atomic<uint64_t> words[kWords] = {};
    };

    static bool TryRead(const Slot& slot, uint64_t* words) {
        const uint32_t before = slot.sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) return false;
        // Acquire loads keep the second look at the count after the words (no fences: they are
        // plain moves on x86, and the thread sanitizer understands them).
        for (uint32_t i = 0; i < kWords; ++i) words[i] = slot.words[i].load(std::memory_order_acquire);
        return slot.sequence.load(std::memory_order_relaxed) == before;
    }

    Slot slots_[2];
    std::atomic<uint32_t> latest_{0};
};

}  // namespace qarnix
