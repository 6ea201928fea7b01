// QarnixSystem: the product's background process. Serves the pipe until SIGTERM or SIGINT.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/environment.h"
#include "platform/instance_lock.h"
#include "platform/ipc_directory.h"
#include "qarnix/qarnix.h"
#include "core/log.h"
#include "sdk/sdk_texts.h"
#include "system_link/system_message.h"
#include "tools/qarnix_system/hmd_settings_file.h"
#include "tools/qarnix_system/options.h"
#include "tools/qarnix_system/simulated_displays.h"
#include "tools/qarnix_system/system_config.h"
#include "tools/qarnix_system/system_server.h"
#include "tools/qarnix_system/system_texts.h"

namespace qarnix::system {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// How often the pipe socket is checked for still being ours.
constexpr time_t kPipeCheckIntervalS = 1;

void WriteLineToStderr(const char* line) { std::fputs(line, stderr); }

int Fail(const std::string& message) {
    std::fprintf(stderr, "QarnixSystem: %s\n", message.c_str());
    SdkLog(kCategorySystem, LogLevel_Error, "%s", message.c_str());
    return kExitFailure;
}

// The library finds its SDK tree through QARNIX_SDK; started by hand from
// <SDK>/bin, the tree is the executable's parent directory.
void DefaultSdkDirectory() {
    if (platform::GetEnv(sdk::kEnvSdkDirectory)) return;
    std::string bin = platform::ExecutableDirectory();
    if (bin.size() < 2) return;
    std::string sdkDir = bin.substr(0, bin.rfind('/', bin.size() - 2) + 1);
    setenv(sdk::kEnvSdkDirectory, sdkDir.c_str(), 1);
    SdkLog(kCategorySystem, LogLevel_Info, kLogSdkFromExecutable, sdkDir.c_str());
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Waits for a stop signal and returns it; returns 0 when the pipe socket was
// removed or replaced, since no client can reach this process any more.
int WaitForStop(const sigset_t& stopSignals, const std::string& pipePath) {
    struct stat served {};
    stat(pipePath.c_str(), &served);
    const timespec checkInterval{kPipeCheckIntervalS, 0};
    for (;;) {
        int signalNumber = sigtimedwait(&stopSignals, nullptr, &checkInterval);
        if (signalNumber > 0) return signalNumber;
        struct stat now {};
        if (stat(pipePath.c_str(), &now) != 0 || !SameFile(now, served)) return 0;
    }
}

bool BuildConfig(const Options& options, SystemConfig* config, std::string* error) {
    // The model comes first, from the command line or else the file; the file's other keys
    // then refine it, whatever the order of the options.
    const bool modelChosen = !options.hmdModel.empty();
    if (!ConfigForModel(modelChosen ? options.hmdModel : config->hmdModel, config)) {
        *error = "unknown headset model \"" + options.hmdModel + "\" (known: " + KnownModels() + ")";
        return false;
    }
    return options.configFile.empty() || LoadConfigFile(options.configFile, config, error, modelChosen);
}

void InitLibrary() {
    EVRInitError error = VRInitError_None;
    auto init = reinterpret_cast<VRInitBackgroundFn>(
        VR_GetGenericInterface(ComponentType_Logger, kInitBackgroundName, &error));
    EVRInitError result = init();
    // Without settings.json the library runs on its defaults; that is no reason to stop.
    SdkLog(kCategorySystem, result == VRInitError_None ? LogLevel_Info : LogLevel_Warning, kLogLibraryInit,
           int(result), VR_GetVRInitError(result));
}

int Run(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "QarnixSystem: %s (try --help)\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        PrintUsage(argv[0]);
        return kExitOk;
    }
    SystemConfig config;
    if (!BuildConfig(options, &config, &error)) return Fail(error);

    // Signals are taken by sigwait below; every thread inherits this mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::string ipcDir = platform::IpcDirectory();
    if (ipcDir.empty() || !platform::CreateDirectories(ipcDir)) return Fail("no usable IPC directory");
    auto lock = platform::InstanceLock::Acquire(platform::IpcPath(kLockFileName), &error);
    if (!lock) return Fail(error);

    IVRLogger* logger = VRLogger();
    if (options.foreground) logger->SetLineCallback(WriteLineToStderr);
    logger->SetLogFile((options.logFile.empty() ? platform::IpcPath(kLogFileName) : options.logFile).c_str());
    SdkLog(kCategorySystem, LogLevel_Info, kLogStarting, kSdkVersion, config.hmdModel.c_str(), ipcDir.c_str());
    DefaultSdkDirectory();
    InitLibrary();
    ProvideHmdSettingsFile(config);
    PublishSimulatedDisplays(config);

    SystemServer server(config, options.verbose);
    if (!server.Start(platform::IpcPath(kSystemPipeName), &error)) {
        int code = Fail(error);
        WithdrawSimulatedDisplays();
        VR_Shutdown();
        return code;
    }
    SdkLog(kCategorySystem, LogLevel_Info, "%s", kLogServing);

    const int signalNumber = WaitForStop(stopSignals, platform::IpcPath(kSystemPipeName));
    if (signalNumber > 0)
        SdkLog(kCategorySystem, LogLevel_Info, kLogStopping, signalNumber);
    else
        SdkLog(kCategorySystem, LogLevel_Warning, "%s", kLogPipeRemoved);
    server.Stop();
    WithdrawSimulatedDisplays();
    lock.reset();
    SdkLog(kCategorySystem, LogLevel_Info, "%s", kLogStopped);
    // Our own pipe is gone by now, so the library's disconnect message fails at once.
    VR_Shutdown();
    return kExitOk;
}

}  // namespace
}  // namespace qarnix::system

int main(int argc, char** argv) { return qarnix::system::Run(argc, argv); }
