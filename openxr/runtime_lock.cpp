// The runtime lock and the per-thread record of who holds it.
#include "openxr/runtime_lock.h"

namespace qarnix::openxr {

namespace {
thread_local RuntimeLockHold* t_hold = nullptr;
}  // namespace

std::mutex& RuntimeMutex() {
    static std::mutex mutex;
    return mutex;
}

RuntimeLockHold::RuntimeLockHold() : lock_(RuntimeMutex()) { t_hold = this; }

RuntimeLockHold::~RuntimeLockHold() { t_hold = nullptr; }

void WithoutRuntimeLock(const std::function<void()>& wait) {
    RuntimeLockHold* hold = t_hold;
    if (hold == nullptr || !hold->Lock().owns_lock()) {
        wait();
        return;
    }
    hold->Lock().unlock();
    try {
        wait();
    } catch (...) {
        hold->Lock().lock();
        throw;
    }
    hold->Lock().lock();
}

}  // namespace qarnix::openxr
