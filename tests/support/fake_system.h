// A small in-test background process: answers pipe requests with a script and records them.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc_directory.h"
#include "platform/pipe_listener.h"
#include "system_link/system_message.h"

namespace qarnix::test {

// Each accepted connection carries at most one request and one reply; requests are stored in
// arrival order.
class FakeSystem {
public:
    // Gets every request with its index among all requests; nullopt closes without a reply.
    using Responder = std::function<std::optional<SystemMessage>(const SystemMessage& request, int index)>;

    // If the listener cannot be created, no thread starts. The error text is dropped, so tests
    // must check listening().
    explicit FakeSystem(Responder responder) : responder_(std::move(responder)) {
        std::string error;
        listener_ = platform::PipeListener::Create(platform::IpcPath(kSystemPipeName), &error);
        if (listener_) thread_ = std::thread([this] { Loop(); });
    }
    // The listener is stopped before the join because the loop ends only when Accept returns an
    // empty value.
    ~FakeSystem() {
        if (listener_) listener_->Stop();
        if (thread_.joinable()) thread_.join();
    }
    bool listening() const { return listener_ != nullptr; }

    // Returns a copy taken under the mutex, so callers can read while the loop keeps appending.
    std::vector<SystemMessage> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<SystemMessage> Requests(uint8_t id) const {
        std::vector<SystemMessage> matching;
        for (const SystemMessage& m : Requests())
            if (m.messageId == id) matching.push_back(m);
        return matching;
    }

private:
    void Loop() {
        while (auto connection = listener_->Accept()) {
            SystemMessage request;
            // A request that is not received in full within the timeout is dropped unrecorded and
            // uses up no index.
            if (!connection->Receive(&request, sizeof request, 1000)) continue;
            int index;
            {
                std::lock_guard lock(mutex_);
                index = int(requests_.size());
                requests_.push_back(request);
            }
            // A responder that returns nullopt leaves the client with a connection that closes
            // without a reply.
            if (auto reply = responder_(request, index)) connection->Send(&*reply, sizeof *reply);
        }
    }

    Responder responder_;
    std::unique_ptr<platform::PipeListener> listener_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<SystemMessage> requests_;
};

// Replies of a well-behaved background process.
inline SystemMessage StatusReply(uint8_t status, const char* version = "v0.0.62") {
    // Built with MakeRequest so the header and message id match a real status reply; snprintf
    // truncates the version to fit and always terminates it.
    SystemMessage reply = MakeRequest(MsgVrStatus, kNoClientId);
    VrStatusRecord record;
    record.status = status;
    std::snprintf(record.version, sizeof record.version, "%s", version);
    WritePayload(reply, record);
    return reply;
}

inline SystemMessage ConnectReply(uint8_t clientId) {
    // The new client id goes in the payload, not in the message's clientId field.
    SystemMessage reply = MakeRequest(MsgConnect, 0);
    WritePayload<uint8_t>(reply, clientId);
    return reply;
}

// Ready with the right version; connect hands out `clientId`; everything else echoed.
inline FakeSystem::Responder ReadySystem(uint8_t clientId) {
    return [clientId](const SystemMessage& request, int) -> std::optional<SystemMessage> {
        if (request.messageId == MsgVrStatus) return StatusReply(1);
        if (request.messageId == MsgConnect) return ConnectReply(clientId);
        // Any other request gets an empty reply carrying the same message and client ids.
        return MakeRequest(request.messageId, request.clientId);
    };
}

}  // namespace qarnix::test
