// QarnixSystem's pipe server: accepts clients and answers each on a thread of its own.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pipe_listener.h"
#include "tools/qarnix_system/message_handlers.h"

namespace qarnix::system {

class SystemServer {
public:
    SystemServer(const SystemConfig& config, bool verbose) : handlers_(config, verbose) {}
    ~SystemServer() { Stop(); }

    bool Start(const std::string& socketPath, std::string* error);
    // Stops accepting, waits for the exchanges in progress and removes the socket.
    void Stop();

private:
    void AcceptLoop();
    void Serve(std::unique_ptr<platform::PipeConnection> connection);

    MessageHandlers handlers_;
    std::unique_ptr<platform::PipeListener> listener_;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable idle_;
    int active_ = 0;  // connections being served, under mutex_
};

}  // namespace qarnix::system
