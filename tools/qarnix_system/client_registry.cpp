// Client ids per process. Id 0 is never handed out: the library falls back to it when a
// connect reply is unusable, so it must not name a real client.
#include "tools/qarnix_system/client_registry.h"

#include <signal.h>

#include <cerrno>

namespace qarnix::system {

namespace {
constexpr uint8_t kFirstClientId = 1;
constexpr uint8_t kLastClientId = 254;  // 255 means "no id" to the library
}  // namespace

std::optional<uint8_t> ClientRegistry::Connect(pid_t pid) {
    std::lock_guard lock(mutex_);
    if (auto it = clients_.find(pid); it != clients_.end()) return it->second.id;
    ForgetEndedProcesses();
    bool used[256] = {};
    for (const auto& [_, client] : clients_) used[client.id] = true;
    for (int id = kFirstClientId; id <= kLastClientId; ++id) {
        if (used[id]) continue;
        clients_[pid] = Client{uint8_t(id), false};
        return uint8_t(id);
    }
    return std::nullopt;
}

bool ClientRegistry::Disconnect(pid_t pid, uint8_t clientId) {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(pid);
    if (it == clients_.end() || it->second.id != clientId) return false;
    clients_.erase(it);
    return true;
}

ClientRegistry::TrackingUpdate ClientRegistry::SetTrackingState(pid_t pid, uint8_t clientId, bool valid) {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(pid);
    if (it == clients_.end()) {
        // The library repeats its headset's state, so a QarnixSystem that was restarted learns
        // of its clients again: the process keeps the id an earlier instance gave it, if free.
        if (clientId < kFirstClientId || clientId > kLastClientId) return TrackingUpdate::Refused;
        ForgetEndedProcesses();
        for (const auto& [_, client] : clients_)
            if (client.id == clientId) return TrackingUpdate::Refused;
        clients_[pid] = Client{clientId, valid};
        return TrackingUpdate::Rejoined;
    }
    if (it->second.id != clientId) return TrackingUpdate::Refused;
    const bool previous = it->second.trackingValid;
    it->second.trackingValid = valid;
    return previous == valid ? TrackingUpdate::Unchanged : TrackingUpdate::Changed;
}

size_t ClientRegistry::Count() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

void ClientRegistry::ForgetEndedProcesses() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (kill(it->first, 0) != 0 && errno == ESRCH)
            it = clients_.erase(it);
        else
            ++it;
    }
}

}  // namespace qarnix::system
