// Replies of the background process, as the library's start-up, settings commit and
// shut-down read them: a server on the real pipe answers each request with the next
// reply of the input, and closes without one when the input has none left.
//
// Input: replies, each a little-endian 16-bit length and that many bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/private_directories.h"
#include "platform/ipc_directory.h"
#include "platform/pipe_listener.h"
#include "qarnix/sdk.h"
#include "qarnix/settings.h"
#include "qarnix/types.h"
#include "sdk/init_timing.h"
#include "system_link/system_message.h"

namespace {

std::mutex g_mutex;
std::vector<std::vector<uint8_t>> g_replies;
size_t g_next = 0;

void Serve(qarnix::platform::PipeListener* listener) {
    while (auto connection = listener->Accept()) {
        qarnix::SystemMessage request;
        if (!connection->Receive(&request, sizeof request, qarnix::kSystemPipeTimeoutMs)) continue;
        std::vector<uint8_t> reply;
        {
            std::lock_guard lock(g_mutex);
            if (g_next == g_replies.size()) continue;
            reply = g_replies[g_next++];
        }
        connection->Send(reply.data(), reply.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qarnix::fuzz::UsePrivateDirectories();
    setenv("QARNIX_SDK", QARNIX_SDK_DIR, 1);
    // A reply that says "not ready" is asked again twice, without pauses.
    qarnix::sdk::SetInitTiming({0, 2, 0});
    std::string error;
    // Never destroyed: its serving thread runs until the process ends.
    static auto* listener =
        qarnix::platform::PipeListener::Create(qarnix::platform::IpcPath(qarnix::kSystemPipeName), &error).release();
    if (!listener) std::abort();
    std::thread(Serve, listener).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::lock_guard lock(g_mutex);
        g_replies.clear();
        g_next = 0;
        while (size >= 2) {
            const size_t length = std::min<size_t>(size - 2, data[0] | (size_t(data[1]) << 8));
            g_replies.emplace_back(data + 2, data + 2 + length);
            data += 2 + length;
            size -= 2 + length;
        }
    }
    if (qarnix::VR_Init() == qarnix::VRInitError_None) {
        if (qarnix::IVRSettings* settings = qarnix::VRSettings()) settings->CommitSettings();
    }
    qarnix::VR_Shutdown();
    return 0;
}
