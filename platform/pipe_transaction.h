// One request/reply exchange over the message socket that stands in for a named pipe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qarnix::platform {

// Error numbers of a failed exchange. "File not found" keeps the value callers
// distinguish (no server there); the others only need to be non-zero and distinct.
enum PipeError : uint32_t {
    PipeError_None = 0,
    PipeError_FileNotFound = 2,      // socket file missing or nobody accepting
    PipeError_BadLength = 24,        // the reply did not have the expected size
    PipeError_BrokenPipe = 109,      // the server closed without answering
    PipeError_Timeout = 121,         // no accept or no answer within the time-out
    PipeError_NameTooLong = 206,     // the socket path does not fit an address
    PipeError_Failure = 31,          // any other system failure
};

// Connects to the SOCK_SEQPACKET socket at `socketPath`, sends `request`,
// receives exactly `replySize` bytes and closes; all within `timeoutMs`.
// On failure `reply` is left untouched and `*error` says why.
bool PipeTransaction(const char* socketPath, const void* request, size_t requestSize, void* reply, size_t replySize,
                     uint32_t timeoutMs, uint32_t* error);

}  // namespace qarnix::platform
