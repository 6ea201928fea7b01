// The pipe of the background process, reached through the platform's message socket.
#include "system_link/call_system_pipe.h"

#include <string>

#include "platform/ipc_directory.h"
#include "platform/pipe_transaction.h"

namespace qarnix {

namespace {
// Longest full pipe name the original design allowed.
constexpr size_t kMaxPipeNameLength = 259;
thread_local uint32_t t_lastError = 0;
}  // namespace

bool CallSystemPipe(const char* pipeName, const void* request, uint32_t requestSize, void* reply, uint32_t replySize) {
    std::string path = platform::IpcPath(pipeName ? pipeName : "");
    if (path.empty() || pipeName == nullptr || path.size() > kMaxPipeNameLength) {
        t_lastError = path.empty() ? platform::PipeError_FileNotFound : platform::PipeError_NameTooLong;
        return false;
    }
    uint32_t error = 0;
    bool ok = platform::PipeTransaction(path.c_str(), request, requestSize, reply, replySize, kSystemPipeTimeoutMs,
                                        &error);
    t_lastError = error;
    return ok;
}

uint32_t LastPipeError() { return t_lastError; }

}  // namespace qarnix
