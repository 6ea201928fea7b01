// How QarnixSystem answers each message id of the pipe.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/pipe_listener.h"
#include "system_link/system_message.h"
#include "tools/qarnix_system/client_registry.h"
#include "tools/qarnix_system/system_config.h"
#include "tools/qarnix_system/system_segments.h"

namespace qarnix::system {

class MessageHandlers {
public:
    MessageHandlers(const SystemConfig& config, bool verbose) : config_(config), verbose_(verbose) {}

    // The reply to one request from the checked peer. A reply with id 0 tells the
    // client its request was refused or not understood.
    SystemMessage Handle(const SystemMessage& request, const platform::PeerCredentials& peer);

    ClientRegistry& clients() { return clients_; }
    SystemSegments& segments() { return segments_; }

private:
    SystemMessage OnConnect(const SystemMessage& request, const platform::PeerCredentials& peer);
    SystemMessage OnDisconnect(const SystemMessage& request, const platform::PeerCredentials& peer);
    SystemMessage OnHmdTrackingState(const SystemMessage& request, const platform::PeerCredentials& peer);
    SystemMessage OnSettingsChanged(const SystemMessage& request);
    SystemMessage OnVrStatus(const SystemMessage& request);
    SystemMessage OnHmdInfo(const SystemMessage& request);
    SystemMessage OnUpdateBounds(const SystemMessage& request);

    const SystemConfig config_;
    const bool verbose_;
    ClientRegistry clients_;
    // Process id and client byte of the last tracking-state message from an unknown client
    // (all ones: none yet); repeats of it are not logged again.
    std::atomic<uint64_t> lastTrackingStranger_{~uint64_t{0}};
    SystemSegments segments_{config_};
};

}  // namespace qarnix::system
