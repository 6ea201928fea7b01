// QarnixSystem's pipe server: one thread waits for connections and their requests (an event
// loop over the listening socket and every connection not yet heard from) and answers them; a
// small fixed pool answers the requests that take a shared-memory segment's lock. A client
// that connects and sends nothing holds no thread; it is dropped after its time-out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe_listener.h"
#include "platform/wake_event.h"
#include "tools/qarnix_system/message_handlers.h"

namespace qarnix::system {

class SystemServer {
public:
    SystemServer(const SystemConfig& config, bool verbose) : handlers_(config, verbose) {}
    ~SystemServer() { Stop(); }

    bool Start(const std::string& socketPath, std::string* error);
    // Stops accepting, answers the requests already received and removes the socket.
    void Stop();

private:
    // A connection from a checked peer, waiting for its request.
    struct Waiting {
        std::unique_ptr<platform::PipeConnection> connection;
        platform::PeerCredentials peer;
        int64_t deadlineNs;
    };
    struct Request {
        std::unique_ptr<platform::PipeConnection> connection;
        platform::PeerCredentials peer;
        SystemMessage message;
    };

    void EventLoop();
    void AcceptReady(std::vector<Waiting>& waiting);
    // Moves every connection whose request arrived to the pool; drops failed and silent ones.
    void CollectRequests(std::vector<Waiting>& waiting, const std::vector<short>& readiness);
    void Answer();  // a pool thread
    void Reply(Request request);
    int ConnectionsInUse() const { return inUse_.load(std::memory_order_acquire); }

    MessageHandlers handlers_;
    std::unique_ptr<platform::PipeListener> listener_;
    platform::WakeEvent wake_;  // stop, or a connection slot freed
    std::atomic<bool> stopping_{false};
    std::atomic<int> inUse_{0};  // connections accepted and not yet closed
    std::thread loop_;
    std::vector<std::thread> pool_;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<Request> queue_;  // under queueMutex_
    bool draining_ = false;      // under queueMutex_: no more requests will come
};

}  // namespace qarnix::system
