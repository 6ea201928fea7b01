// Helpers for OWL tests: bounded waits on a context and message building.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "owl/context.h"
#include "tools/owl_server_sim/messages.h"

namespace qarnix::owltest {

constexpr long kStepUs = 20'000;
constexpr auto kWaitLimit = std::chrono::seconds(5);  // bounds every wait below

// True until the limit has passed since the call that made it.
class Deadline {
public:
    Deadline() : end_(std::chrono::steady_clock::now() + kWaitLimit) {}
    bool Running() const { return std::chrono::steady_clock::now() < end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

// Events until one satisfies the condition (bounded); null when none did.
inline const OWL::Item* WaitEvent(OWL::Context& c, const std::function<bool(const OWL::Item&)>& accept) {
    for (Deadline d; d.Running();) {
        const OWL::Item* e = c.nextEvent(kStepUs);
        if (e && accept(*e)) return e;
        if (!e && !c.device()->isOpen()) return nullptr;
    }
    return nullptr;
}

inline const OWL::Item* WaitEventNamed(OWL::Context& c, const std::string& name) {
    return WaitEvent(c, [&](const OWL::Item& e) { return e.name == name; });
}

// Pumps until the context reports closed (bounded).
inline bool WaitClosed(OWL::Context& c) {
    for (Deadline d; d.Running() && c.isOpen();) c.nextEvent(kStepUs);
    return !c.isOpen();
}

inline void Drain(OWL::Context& c) {
    while (c.nextEvent(0)) {
    }
}

inline std::vector<uint8_t> TextMessage(uint16_t id, const std::string& text, int64_t time = -1) {
    std::vector<uint8_t> out;
    owlsim::AppendText(out, id, text, time);
    return out;
}

}  // namespace qarnix::owltest
