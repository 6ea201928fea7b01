// The applications connected to QarnixSystem: a client id per process and its headset tracking state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace qarnix::system {

class ClientRegistry {
public:
    // The id of `pid`, handed out on its first connect (1..254); nullopt when all are taken.
    std::optional<uint8_t> Connect(pid_t pid);
    // Forgets the client when `clientId` is the one `pid` holds; false otherwise.
    bool Disconnect(pid_t pid, uint8_t clientId);
    enum class TrackingUpdate {
        Refused,    // `clientId` is not `pid`'s
        Unchanged,
        Changed,
        Rejoined,   // a process this QarnixSystem did not know, with a free id: a client of an
                    // earlier QarnixSystem, known again from its repeated tracking state
    };
    // Records the headset tracking state of the client.
    TrackingUpdate SetTrackingState(pid_t pid, uint8_t clientId, bool valid);
    size_t Count() const;

private:
    struct Client {
        uint8_t id;
        bool trackingValid;
    };
    void ForgetEndedProcesses();  // under mutex_
    mutable std::mutex mutex_;
    std::map<pid_t, Client> clients_;
};

}  // namespace qarnix::system
