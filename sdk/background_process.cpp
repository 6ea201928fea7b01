// Starting the background process from the SDK tree when its pipe does not exist.
#include <string>

#include "platform/clock.h"
#include "platform/process.h"
#include "core/log.h"
#include "sdk/init_timing.h"
#include "sdk/sdk_state.h"
#include "sdk/sdk_texts.h"
#include "sdk/vr_init.h"

namespace qarnix::sdk {

namespace {
// Longest executable path and working directory the original design allowed.
constexpr size_t kMaxPathLength = 259;
}  // namespace

void StartBackgroundProcess() {
    std::string executable = SdkDirectory() + kBackgroundExecutable;
    if (executable.size() > kMaxPathLength) executable.resize(kMaxPathLength);
    size_t separator = executable.rfind('/');
    if (separator == std::string::npos) return;
    std::string workingDirectory = executable.substr(0, separator + 1);

    std::string errorText;
    pid_t pid = platform::SpawnDetached(executable.c_str(), workingDirectory.c_str(), &errorText);
    if (pid < 0) SdkLog(kCategoryQarnix, LogLevel_Info, kLogCreateProcessFailed, errorText.c_str());

    platform::SleepMs(CurrentInitTiming().backgroundStartWaitMs);
    // A background process that gave up at once (say, another one runs) leaves no zombie behind.
    platform::ReapIfExited(pid);
}

}  // namespace qarnix::sdk
