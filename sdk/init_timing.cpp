// Storage of the start-up waits.
#include "sdk/init_timing.h"

#include <mutex>

namespace qarnix::sdk {

namespace {
std::mutex g_mutex;
InitTiming g_timing;
}  // namespace

InitTiming CurrentInitTiming() {
    std::lock_guard lock(g_mutex);
    return g_timing;
}

void SetInitTiming(const InitTiming& timing) {
    std::lock_guard lock(g_mutex);
    g_timing = timing;
}

}  // namespace qarnix::sdk
