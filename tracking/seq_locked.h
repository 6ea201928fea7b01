// A value that one thread writes and any thread reads without a lock. The writer rewrites the
// older of two slots, each stamped with the number of the store that filled it (odd while
// being written). A reader reads both and takes the newer; when one is being rewritten, the
// other is stable and is read once more, so that it shows its newest contents. A reader never
// waits for a writer that was interrupted halfway (a time-critical reader would otherwise spin
// on it), and never sees a value older than one it saw before.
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
        const uint64_t stamp = 2 * ++stores_;
        Slot& slot = slots_[(stamp / 2) & 1u];
        // Odd: being written. Released, so that a reader who sees it also sees the other slot
        // finished.
        slot.stamp.store(stamp - 1, std::memory_order_release);
        // Release stores: a reader that sees a new word also sees the odd stamp before it.
        for (uint32_t i = 0; i < kWords; ++i) slot.words[i].store(words[i], std::memory_order_release);
        slot.stamp.store(stamp, std::memory_order_release);
    }

    T Load() const {
        uint64_t first[kWords];
        uint64_t second[kWords];
        const uint64_t* words = nullptr;
        while (words == nullptr) {
            const uint64_t a = TryRead(slots_[0], first);
            const uint64_t b = TryRead(slots_[1], second);
            if (a != 0 && b != 0) {
                words = a > b ? first : second;
            } else if (a != 0 || b != 0) {
                // The other slot is being written, so this one already holds the newest value;
                // reading it again makes sure that value is the one seen.
                uint64_t* stable = a != 0 ? first : second;
                if (TryRead(slots_[a != 0 ? 0 : 1], stable) != 0) words = stable;
            }
        }
        T value;
        std::memcpy(static_cast<void*>(&value), words, sizeof(T));
        return value;
    }

private:
    static constexpr uint32_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    struct Slot {
        std::atomic<uint64_t> stamp{0};
        std::atomic<uint64_t> words[kWords] = {};
    };

    // The slot's stamp when its words were read whole, 0 when it was being written.
    static uint64_t TryRead(const Slot& slot, uint64_t* words) {
        const uint64_t before = slot.stamp.load(std::memory_order_acquire);
        if ((before & 1u) != 0) return 0;
        // Acquire loads keep the second look at the stamp after the words (no fences: they are
        // plain moves on x86, and the thread sanitizer understands them).
        for (uint32_t i = 0; i < kWords; ++i) words[i] = slot.words[i].load(std::memory_order_acquire);
        return slot.stamp.load(std::memory_order_relaxed) == before ? before : 0;
    }

    Slot slots_[2];
    uint64_t stores_ = 0;  // the writer's own count
};

}  // namespace qarnix
