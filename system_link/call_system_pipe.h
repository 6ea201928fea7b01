// CallSystemPipe: one bounded request/reply transaction with the background process.
#pragma once

#include <cstdint>

#include "system_link/system_message.h"

namespace qarnix {

// Sends `request` on the pipe named `pipeName` (normally kSystemPipeName) and
// receives the reply, waiting at most kSystemPipeTimeoutMs. On failure the reply
// buffer keeps its content and LastPipeError() tells why (2: no pipe).
bool CallSystemPipe(const char* pipeName, const void* request, uint32_t requestSize, void* reply, uint32_t replySize);

// The error of the calling thread's last failed CallSystemPipe (0 after success).
uint32_t LastPipeError();

// The usual exchange: one whole message each way on kSystemPipeName.
inline bool CallSystemPipe(const SystemMessage& request, SystemMessage& reply) {
    return CallSystemPipe(kSystemPipeName, &request, kSystemMessageSize, &reply, kSystemMessageSize);
}

}  // namespace qarnix
