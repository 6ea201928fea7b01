// The tracking-state sender thread: one transaction per change, and a repeat while nothing changes.
#include "tracking/tracking_state_reporter.h"

namespace qarnix {

TrackingStateReporter::TrackingStateReporter(Sender sender, int32_t repeatMs)
    : sender_(std::move(sender)), repeatMs_(repeatMs) {}

TrackingStateReporter::~TrackingStateReporter() {
    stopping_.store(true, std::memory_order_release);
    wake_.Signal();
    // call_once also orders this against a Report starting the thread right now.
    std::call_once(started_, [] {});
    if (thread_.joinable()) thread_.join();
}

void TrackingStateReporter::Report(bool valid) {
    const int32_t state = valid ? 1 : 0;
    if (state_.exchange(state, std::memory_order_acq_rel) == state) return;
    // The thread starts with the first state there is to send (once; later reports only signal).
    std::call_once(started_, [this] { thread_ = std::thread([this] { Run(); }); });
    wake_.Signal();
}

void TrackingStateReporter::Reported(bool valid) {
    state_.store(valid ? 1 : 0, std::memory_order_release);
    std::call_once(started_, [this] { thread_ = std::thread([this] { Run(); }); });
}

void TrackingStateReporter::Run() {
    int32_t lastSent = kUnknown;
    for (;;) {
        const bool woken = wake_.Wait(repeatMs_);
        if (stopping_.load(std::memory_order_acquire)) return;
        const int32_t state = state_.load(std::memory_order_acquire);
        if (state == kUnknown || (woken && state == lastSent)) continue;
        sender_(state == 1);
        sent_.fetch_add(1, std::memory_order_relaxed);
        lastSent = state;
    }
}

}  // namespace qarnix
