// Answers to the pipe messages: status, connect and disconnect, tracking state, HMD information.
#include "tools/qarnix_system/message_handlers.h"

#include <cstdio>

#include "qarnix/types.h"
#include "core/log.h"
#include "tools/qarnix_system/system_texts.h"

namespace qarnix::system {

namespace {

// Builds the normal answer from the request's message id and client id, so the client can match
// the reply to what it sent.
SystemMessage ReplyTo(const SystemMessage& request) { return MakeRequest(request.messageId, request.clientId); }

// Value-initialised, so its message id is 0, which the header names as the refused or
// not-understood reply.
SystemMessage Refusal() { return SystemMessage{}; }

template <typename... Args>
void Log(int32_t level, const char* format, Args... args) {
    SdkLog(kCategorySystem, level, format, args...);
}

}  // namespace

SystemMessage MessageHandlers::Handle(const SystemMessage& request, const platform::PeerCredentials& peer) {
    if (verbose_) Log(LogLevel_Info, kLogRequest, unsigned(request.messageId), int(peer.pid), unsigned(request.clientId));
    // A request whose header is not zero gets no handler. It is logged with that header and the
    // peer's process id, then refused.
    if (request.header != 0) {
        Log(LogLevel_Warning, kLogBadRequest, unsigned(request.messageId), request.header, int(peer.pid));
        return Refusal();
    }
    // Ids other than these seven fall to the default case and are refused the same way as a bad
    // header.
    switch (request.messageId) {
        case MsgConnect:
            return OnConnect(request, peer);
        case MsgDisconnect:
            return OnDisconnect(request, peer);
        case MsgHmdTrackingState:
            return OnHmdTrackingState(request, peer);
        case MsgSettingsChanged:
            return OnSettingsChanged(request);
        case MsgVrStatus:
            return OnVrStatus(request);
        case MsgHmdInfo:
            return OnHmdInfo(request);
        case MsgUpdateBounds:
            return OnUpdateBounds(request);
        default:
            Log(LogLevel_Warning, kLogBadRequest, unsigned(request.messageId), request.header, int(peer.pid));
            return Refusal();
    }
}

// The peer's credentials come from the connection, not from the message. The process id written in
// the payload must equal them before the registry hands out a client id.
SystemMessage MessageHandlers::OnConnect(const SystemMessage& request, const platform::PeerCredentials& peer) {
    // A client may only connect as itself.
    uint32_t claimedPid = ReadPayload<uint32_t>(request, kConnectProcessIdOffset);
    if (claimedPid != uint32_t(peer.pid)) {
        Log(LogLevel_Warning, kLogConnectPidMismatch, int(peer.pid), claimedPid);
        return Refusal();
    }
    // An empty result is refused. Otherwise the reply carries the new id as its single payload
    // byte.
    std::optional<uint8_t> id = clients_.Connect(peer.pid);
    if (!id) {
        Log(LogLevel_Error, kLogNoClientIds, int(peer.pid));
        return Refusal();
    }
    Log(LogLevel_Info, kLogConnected, unsigned(*id), int(peer.pid));
    SystemMessage reply = ReplyTo(request);
    WritePayload<uint8_t>(reply, *id);
    return reply;
}

SystemMessage MessageHandlers::OnDisconnect(const SystemMessage& request, const platform::PeerCredentials& peer) {
    // The reply is the plain echo whether or not the registry knew the pair. Only a request naming
    // a real client id that matched nothing is logged as a warning.
    if (clients_.Disconnect(peer.pid, request.clientId))
        Log(LogLevel_Info, kLogDisconnected, unsigned(request.clientId), int(peer.pid));
    else if (request.clientId != kNoClientId)
        Log(LogLevel_Warning, kLogUnknownClient, unsigned(request.messageId), int(peer.pid), unsigned(request.clientId));
    return ReplyTo(request);
}

SystemMessage MessageHandlers::OnHmdTrackingState(const SystemMessage& request, const platform::PeerCredentials& peer) {
    // Any non-zero payload byte counts as valid tracking.
    bool valid = ReadPayload<uint8_t>(request) != 0;
    switch (clients_.SetTrackingState(peer.pid, request.clientId, valid)) {
        case ClientRegistry::TrackingUpdate::Refused: {
            // Repeated every second: a client without a valid id would otherwise fill the log.
            const uint64_t stranger = (uint64_t(uint32_t(peer.pid)) << 8) | request.clientId;
            // The key puts the process id above the low 8 bits and the client byte in them, so pid
            // 1234 with client 5 gives 1234 × 256 + 5 = 315909. The exchange stores the key and
            // returns the previous one in one step, so only a change of stranger is logged again.
            if (lastTrackingStranger_.exchange(stranger) != stranger)
                Log(LogLevel_Warning, kLogUnknownClient, unsigned(request.messageId), int(peer.pid),
                    unsigned(request.clientId));
            break;
        }
        // A rejoin logs two lines: the rejoin, then the state it came back with.
        case ClientRegistry::TrackingUpdate::Rejoined:
            Log(LogLevel_Info, kLogClientRejoined, unsigned(request.clientId), int(peer.pid));
            Log(LogLevel_Info, kLogTrackingState, unsigned(request.clientId), valid ? "valid" : "lost");
            break;
        case ClientRegistry::TrackingUpdate::Changed:
            Log(LogLevel_Info, kLogTrackingState, unsigned(request.clientId), valid ? "valid" : "lost");
            break;
        case ClientRegistry::TrackingUpdate::Unchanged:
            break;  // the once-a-second repeat
    }
    // Every outcome, including Refused, answers with the normal echo rather than a refusal.
    return ReplyTo(request);
}

SystemMessage MessageHandlers::OnSettingsChanged(const SystemMessage& request) {
    SystemMessage reply = ReplyTo(request);
    // The payload is ReloadSettings' result, widened to 32 bits.
    WritePayload<uint32_t>(reply, uint32_t(segments_.ReloadSettings()));
    return reply;
}

SystemMessage MessageHandlers::OnVrStatus(const SystemMessage& request) {
    VrStatusRecord status;
    status.status = config_.vrStatus;
    // snprintf cuts the version to fit the field and always ends it with a NUL.
    std::snprintf(status.version, sizeof status.version, "%s", kSdkVersion);
    SystemMessage reply = ReplyTo(request);
    WritePayload(reply, status);
    return reply;
}

SystemMessage MessageHandlers::OnHmdInfo(const SystemMessage& request) {
    SystemMessage reply = ReplyTo(request);
    WritePayload(reply, config_.hmdInfo);
    return reply;
}

SystemMessage MessageHandlers::OnUpdateBounds(const SystemMessage& request) {
    // A failed write of the bounds is only logged. The reply payload is 0 either way.
    segments_.PublishBounds();
    SystemMessage reply = ReplyTo(request);
    WritePayload<uint32_t>(reply, 0);
    return reply;
}

}  // namespace qarnix::system
