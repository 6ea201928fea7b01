// VR_Init and VR_InitBackground: logger, directories, status and version check, connect, settings.
#include "sdk/vr_init.h"

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/message_box.h"
#include "platform/pipe_transaction.h"
#include "qarnix/sdk.h"
#include "core/log.h"
#include "sdk/directories.h"
#include "sdk/init_settings.h"
#include "sdk/init_timing.h"
#include "sdk/sdk_state.h"
#include "sdk/sdk_texts.h"
#include "system_link/call_system_pipe.h"
#include "system_link/reply_check.h"

namespace qarnix {

namespace sdk {
namespace {

// The version text is compared over our version and its terminating zero.
constexpr size_t kVersionCompareBytes = 8;
static_assert(std::char_traits<char>::length(kSdkVersion) + 1 == kVersionCompareBytes);
static_assert(kVersionCompareBytes <= sizeof(VrStatusRecord::version));
// Values of QARNIX_INTERACTIVE_MESSAGE_BOX this long or longer are ignored.
constexpr size_t kEnvValueLimit = 260;

template <typename... Args>
void LogQarnix(int32_t level, const char* format, Args... args) {
    SdkLog(kCategoryQarnix, level, format, args...);
}

void ReadInteractiveMessageBox() {
    auto value = platform::GetEnv(kEnvInteractiveMessageBox);
    if (!value || value->empty() || value->size() >= kEnvValueLimit) return;
    if (*value == kTrueText) {
        SetInteractiveMessageBox(true);
    } else if (*value == kFalseText) {
        SetInteractiveMessageBox(false);
        VRLogger();
    }
}

// Steps shared by both initialisation functions; false when the directories are incomplete.
bool CommonInit() {
    LogQarnix(LogLevel_Info, "%s", kLogGlobalInit);
    VRLogger();
    SetPerformanceFrequency(platform::kCounterFrequency);
    ReadInteractiveMessageBox();
    return SetUpDirectories();
}

void ReportNotInstalled() {
    LogQarnix(LogLevel_Error, "%s", kLogCouldNotConnect);
    if (InteractiveMessageBox())
        platform::ShowMessageBox(kNotInstalledText, kNotInstalledCaption, platform::MessageBoxIcon::Error);
    else
        SdkLog(kCategoryQarnixSdk, LogLevel_Error, "%s", kNotInstalledText);
}

// The status record of a reply; all zero ("not ready") unless the reply is a valid status reply.
VrStatusRecord StatusFromReply(const SystemMessage& reply, ReplyCheck* check) {
    *check = CheckReply(reply, MsgVrStatus);
    return *check == ReplyCheck::Accepted ? ReadPayload<VrStatusRecord>(reply) : VrStatusRecord{};
}

// The received version text, bounded even when the peer sent no terminator.
std::string VersionText(const VrStatusRecord& status) {
    return std::string(status.version, strnlen(status.version, sizeof status.version));
}

EVRInitError WaitUntilReady(const SystemMessage& request, SystemMessage& reply, VrStatusRecord status) {
    const InitTiming timing = CurrentInitTiming();
    for (uint32_t attempt = 0;; ++attempt) {
        if (IsVrStatusReady(status.status)) {
            if (std::memcmp(status.version, kSdkVersion, kVersionCompareBytes) != 0) {
                LogQarnix(LogLevel_Error, kLogVersionMismatch, VersionText(status).c_str(), kSdkVersion);
                return VRInitError_VersionMismatch;
            }
            return VRInitError_None;
        }
        if (attempt == timing.statusPollRetries) {
            LogQarnix(LogLevel_Error, "%s", kLogNotReady);
            return VRInitError_NotReady;
        }
        platform::SleepMs(timing.statusPollIntervalMs);
        CallSystemPipe(request, reply);  // a failed call leaves the previous reply to be checked again
        ReplyCheck check;
        status = StatusFromReply(reply, &check);
    }
}

// Connect with our process id; returns the new client id (0 when the reply is unusable).
uint8_t Connect(SystemMessage& reply) {
    SystemMessage request = MakeRequest(MsgConnect, ClientId());
    WritePayload<uint32_t>(request, platform::CurrentProcessId(), kConnectProcessIdOffset);
    CallSystemPipe(request, reply);  // the reply is examined whatever the call did
    return CheckReply(reply, MsgConnect) == ReplyCheck::Accepted ? ReadPayload<uint8_t>(reply) : 0;
}

EVRInitError InitClient() {
    if (!CommonInit()) return VRInitError_SdkPathNotSet;

    const SystemMessage request = MakeRequest(MsgVrStatus, kNoClientId);
    SystemMessage reply;
    if (!CallSystemPipe(request, reply)) {
        const uint32_t error = LastPipeError();
        if (error == platform::PipeError_FileNotFound) {
            StartBackgroundProcess();
            if (!CallSystemPipe(request, reply)) {
                ReportNotInstalled();
                return VRInitError_BackgroundProcess;
            }
        } else if (error != platform::PipeError_None) {
            LogQarnix(LogLevel_Error, "%s", kLogPipeMismatch);
            return VRInitError_VersionMismatch;
        }
    }

    ReplyCheck check;
    VrStatusRecord status = StatusFromReply(reply, &check);
    if (check == ReplyCheck::Invalid) {
        LogQarnix(LogLevel_Error, kLogVersionMismatch, "", kSdkVersion);
        return VRInitError_VersionMismatch;
    }
    if (EVRInitError ready = WaitUntilReady(request, reply, status); ready != VRInitError_None) return ready;

    SetClientId(Connect(reply));

    LogQarnix(LogLevel_Info, "%s", kLogApplyingDefaults);
    if (!ApplyDefaultSettings()) LogQarnix(LogLevel_Error, "%s", kLogDefaultsFailed);
    if (EVRInitError settings = ApplySystemSettings(); settings != VRInitError_None) return settings;

    LogQarnix(LogLevel_Info, kLogSdkVersion, kSdkVersion);
    return VRInitError_None;
}

}  // namespace

EVRInitError VR_InitBackground() {
    try {
        if (!CommonInit()) return VRInitError_SdkPathNotSet;
        LogQarnix(LogLevel_Info, "%s", kLogApplyingDefaults);
        if (!ApplyDefaultSettings()) LogQarnix(LogLevel_Error, "%s", kLogDefaultsFailed);
        EVRInitError result = ApplyOverrideSettings();
        if (result == VRInitError_None) LogQarnix(LogLevel_Info, kLogSdkVersion, kSdkVersion);
        return result;
    } catch (...) {
        return VRInitError_SettingsNotFound;
    }
}

}  // namespace sdk

EVRInitError VR_Init() {
    try {
        return sdk::InitClient();
    } catch (...) {
        return VRInitError_BackgroundProcess;  // nothing crosses the library boundary
    }
}

}  // namespace qarnix
