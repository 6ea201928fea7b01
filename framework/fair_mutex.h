// A mutex that lets its waiters in the order they asked (a ticket queue).
//
// A plain mutex lets a thread that gives it back and asks again at once win over and over
// against threads already asleep on it: the compositor's render thread does exactly that
// every frame, and an application thread waiting to submit or to set a flag waited seconds on
// a loaded machine. Here a waiter gets in before anyone who asked after it, so it waits at
// most for the holds queued ahead of it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qarnix::framework {

class FairMutex {
public:
    FairMutex() = default;
    FairMutex(const FairMutex&) = delete;
    FairMutex& operator=(const FairMutex&) = delete;

    void lock();
    void unlock();
    // Succeeds only when the mutex is free and nobody is queued for it.
    bool try_lock();

    // Threads queued for the mutex, for diagnosis and tests.
    uint64_t Waiters();

private:
    std::mutex state_;  // guards the members below
    std::condition_variable turn_;
    uint64_t nextTicket_ = 0;  // handed to the next thread to ask
    uint64_t serving_ = 0;     // the ticket whose turn it is
    bool held_ = false;
};

}  // namespace qarnix::framework
