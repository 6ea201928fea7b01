// The event loop (accept, peer check, wait for the request with a time-out) and the pool
// that answers requests.
#include "tools/qarnix_system/system_server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"
#include "qarnix/types.h"
#include "core/log.h"
#include "tools/qarnix_system/system_texts.h"

namespace qarnix::system {

namespace {
// Connections held at once (waiting for their request or being answered); further clients
// wait in the accept queue.
constexpr int kMaxConnections = 64;
// A client that connects and then sends nothing is dropped after this long.
constexpr int64_t kRequestTimeoutNs = 1000 * int64_t{1'000'000};
// Threads answering the requests that take a shared-memory segment's lock (settings and
// bounds), which another process may hold a while; the loop answers every other request itself.
constexpr int kPoolThreads = 2;

bool TakesSegmentLock(const SystemMessage& message) {
    return message.messageId == MsgSettingsChanged || message.messageId == MsgUpdateBounds;
}
constexpr int64_t kNsPerMs = 1'000'000;
}  // namespace

bool SystemServer::Start(const std::string& socketPath, std::string* error) {
    // Published before the pipe exists, so a client that connects finds them.
    if (!handlers_.segments().Create(error)) return false;
    listener_ = platform::PipeListener::Create(socketPath, error);
    if (!listener_) return false;
    for (int i = 0; i < kPoolThreads; ++i) pool_.emplace_back([this] { Answer(); });
    loop_ = std::thread([this] { EventLoop(); });
    return true;
}

void SystemServer::Stop() {
    if (!listener_) return;
    stopping_.store(true, std::memory_order_release);
    wake_.Signal();
    if (loop_.joinable()) loop_.join();
    {
        std::lock_guard lock(queueMutex_);
        draining_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : pool_) thread.join();
    pool_.clear();
    listener_.reset();
    handlers_.segments().Remove();
}

void SystemServer::EventLoop() {
    std::vector<Waiting> waiting;
    waiting.reserve(kMaxConnections);
    std::vector<pollfd> fds;
    std::vector<short> readiness;
    while (!stopping_.load(std::memory_order_acquire)) {
        const bool room = ConnectionsInUse() < kMaxConnections;
        fds.assign({{wake_.Descriptor(), POLLIN, 0}, {room ? listener_->Descriptor() : -1, POLLIN, 0}});
        int64_t nearest = -1;
        for (const Waiting& w : waiting) {
            fds.push_back({w.connection->Descriptor(), POLLIN, 0});
            nearest = nearest < 0 ? w.deadlineNs : std::min(nearest, w.deadlineNs);
        }
        int timeoutMs = -1;
        if (nearest >= 0) {
            const int64_t left = nearest - platform::CounterNow();
            timeoutMs = left <= 0 ? 0 : static_cast<int>((left + kNsPerMs - 1) / kNsPerMs);
        }
        if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) wake_.Clear();
        readiness.clear();
        for (size_t i = 2; i < fds.size(); ++i) readiness.push_back(fds[i].revents);
        CollectRequests(waiting, readiness);
        if (fds[1].revents != 0) AcceptReady(waiting);
    }
    // Connections still waiting for their request are closed unanswered.
    inUse_.fetch_sub(static_cast<int>(waiting.size()), std::memory_order_acq_rel);
}

void SystemServer::AcceptReady(std::vector<Waiting>& waiting) {
    while (ConnectionsInUse() < kMaxConnections) {
        std::unique_ptr<platform::PipeConnection> connection = listener_->AcceptReady();
        if (!connection) return;
        platform::PeerCredentials peer;
        if (!connection->Credentials(&peer) || peer.uid != getuid()) {
            SdkLog(kCategorySystem, LogLevel_Warning, kLogForeignUser, unsigned(peer.uid), int(peer.pid));
            continue;
        }
        inUse_.fetch_add(1, std::memory_order_acq_rel);
        waiting.push_back({std::move(connection), peer, platform::CounterNow() + kRequestTimeoutNs});
    }
}

void SystemServer::CollectRequests(std::vector<Waiting>& waiting, const std::vector<short>& readiness) {
    const int64_t now = platform::CounterNow();
    size_t kept = 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
        Waiting& w = waiting[i];
        platform::ReceiveState state = platform::ReceiveState::NotYet;
        SystemMessage message;
        if (i < readiness.size() && readiness[i] != 0) state = w.connection->ReceiveReady(&message, sizeof message);
        if (state == platform::ReceiveState::Complete) {
            if (TakesSegmentLock(message)) {
                {
                    std::lock_guard lock(queueMutex_);
                    queue_.push_back({std::move(w.connection), w.peer, message});
                }
                queued_.notify_one();
            } else {
                Reply(Request{std::move(w.connection), w.peer, message});
            }
            continue;
        }
        if (state == platform::ReceiveState::Failed || now >= w.deadlineNs) {
            SdkLog(kCategorySystem, LogLevel_Warning, kLogNoRequest, int(w.peer.pid));
            w.connection.reset();
            inUse_.fetch_sub(1, std::memory_order_acq_rel);
            continue;
        }
        if (kept != i) waiting[kept] = std::move(w);
        ++kept;
    }
    waiting.resize(kept);
}

void SystemServer::Answer() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(queueMutex_);
            queued_.wait(lock, [this] { return !queue_.empty() || draining_; });
            if (queue_.empty()) return;
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        Reply(std::move(request));
    }
}

void SystemServer::Reply(Request request) {
    SystemMessage reply = handlers_.Handle(request.message, request.peer);
    request.connection->Send(&reply, sizeof reply);
    request.connection.reset();
    // A freed slot may let the loop accept again.
    if (inUse_.fetch_sub(1, std::memory_order_acq_rel) == kMaxConnections) wake_.Signal();
}

}  // namespace qarnix::system
