// QarnixSystem's request handling: each 268 bytes of the input are one client request,
// answered by the same handlers the background process runs, with its segments published.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/private_directories.h"
#include "system_link/system_message.h"
#include "tools/qarnix_system/message_handlers.h"
#include "tools/qarnix_system/system_config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qarnix::fuzz::UsePrivateDirectories();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qarnix::system::SystemConfig config;
    qarnix::system::MessageHandlers handlers(config, true);
    std::string error;
    if (!handlers.segments().Create(&error)) std::abort();
    // The requests come from this process, as a client's would.
    const qarnix::platform::PeerCredentials peer{getpid(), getuid()};
    for (size_t at = 0; at < size; at += qarnix::kSystemMessageSize) {
        qarnix::SystemMessage request;
        std::memcpy(&request, data + at, std::min<size_t>(size - at, sizeof request));
        handlers.Handle(request, peer);
    }
    return 0;
}
