// Accept loop and per-connection exchanges, with peer checks by SO_PEERCRED.
#include "tools/qarnix_system/system_server.h"

#include <unistd.h>

#include "qarnix/types.h"
#include "core/log.h"
#include "tools/qarnix_system/system_texts.h"

namespace qarnix::system {

namespace {
// Connections served at once; further clients wait in the accept queue.
constexpr int kMaxActiveConnections = 64;
// A client that connects and then sends nothing must not hold a thread for long.
constexpr uint32_t kRequestTimeoutMs = 1000;
}  // namespace

bool SystemServer::Start(const std::string& socketPath, std::string* error) {
    // Published before the pipe exists, so a client that connects finds them.
    if (!handlers_.segments().Create(error)) return false;
    listener_ = platform::PipeListener::Create(socketPath, error);
    if (!listener_) return false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void SystemServer::Stop() {
    if (!listener_) return;
    listener_->Stop();
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return active_ == 0; });
    }
    listener_.reset();
    handlers_.segments().Remove();
}

void SystemServer::AcceptLoop() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return active_ < kMaxActiveConnections; });
        }
        std::unique_ptr<platform::PipeConnection> connection = listener_->Accept();
        if (!connection) return;
        {
            std::lock_guard lock(mutex_);
            ++active_;
        }
        try {
            std::thread([this, c = std::move(connection)]() mutable { Serve(std::move(c)); }).detach();
        } catch (...) {
            // No thread to be had: the client sees its exchange fail.
            std::lock_guard lock(mutex_);
            --active_;
            idle_.notify_all();
        }
    }
}

void SystemServer::Serve(std::unique_ptr<platform::PipeConnection> connection) {
    platform::PeerCredentials peer;
    if (!connection->Credentials(&peer) || peer.uid != getuid()) {
        SdkLog(kCategorySystem, LogLevel_Warning, kLogForeignUser, unsigned(peer.uid), int(peer.pid));
    } else {
        SystemMessage request;
        if (connection->Receive(&request, sizeof request, kRequestTimeoutMs)) {
            SystemMessage reply = handlers_.Handle(request, peer);
            connection->Send(&reply, sizeof reply);
        } else {
            SdkLog(kCategorySystem, LogLevel_Warning, kLogNoRequest, int(peer.pid));
        }
    }
    connection.reset();
    std::lock_guard lock(mutex_);
    --active_;
    idle_.notify_all();
}

}  // namespace qarnix::system
