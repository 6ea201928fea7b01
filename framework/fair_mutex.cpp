// FairMutex: tickets handed out in order, the holder's ticket being the one served.
#include "framework/fair_mutex.h"

namespace qarnix::framework {

void FairMutex::lock() {
    std::unique_lock lock(state_);
    const uint64_t ticket = nextTicket_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
    held_ = true;
}

bool FairMutex::try_lock() {
    std::lock_guard lock(state_);
    if (held_ || serving_ != nextTicket_) return false;
    ++nextTicket_;
    held_ = true;
    return true;
}

void FairMutex::unlock() {
    {
        std::lock_guard lock(state_);
        held_ = false;
        ++serving_;
    }
    turn_.notify_all();
}

uint64_t FairMutex::Waiters() {
    std::lock_guard lock(state_);
    return nextTicket_ - serving_ - (held_ ? 1 : 0);
}

}  // namespace qarnix::framework
