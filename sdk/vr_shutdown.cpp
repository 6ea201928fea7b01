// VR_Shutdown: services in their fixed order, then the disconnect message, then the directories.
#include "qarnix/sdk.h"
#include "core/log.h"
#include "sdk/sdk_state.h"
#include "sdk/sdk_texts.h"
#include "sdk/services.h"
#include "system_link/call_system_pipe.h"

namespace qarnix {

namespace {
// Rendering first (it draws what the others provide), the logger last but one step.
constexpr QarnixComponentType kShutdownOrder[] = {
    ComponentType_Rendering, ComponentType_UserInterface, ComponentType_PerformanceProfiling,
    ComponentType_Tracking,  ComponentType_UserInput,     ComponentType_Settings,
    ComponentType_Logger,
};
static_assert(std::size(kShutdownOrder) == sdk::kComponentTypeCount);
}  // namespace

void VR_Shutdown() {
    try {
        SdkLog(sdk::kCategoryQarnix, LogLevel_Info, "%s", sdk::kLogGlobalShutdown);
        for (QarnixComponentType type : kShutdownOrder) sdk::DestroySingleton(type);
        SystemMessage request = MakeRequest(MsgDisconnect, sdk::ClientId());
        SystemMessage reply;
        CallSystemPipe(request, reply);  // nothing to do about a failure here
        sdk::ClearDirectories();
    } catch (...) {
        // nothing crosses the library boundary
    }
}

}  // namespace qarnix
