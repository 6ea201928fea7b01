// Session: states, events and owned objects.
#include "openxr/session.h"

#include "openxr/instance.h"
#include "openxr/runtime_trace.h"
#include "openxr/space.h"
#include "openxr/swapchain.h"
#include "openxr/xr_log.h"
#include "openxr/xr_time.h"

namespace qarnix::openxr {

Session::Session(Instance& instance, const GraphicsBinding& binding)
    : HandleObject(kHandleKind), instance_(instance), binding_(binding) {}

Session::~Session() {
    // Without the application's context current the name cannot be deleted; it goes with it.
    if (blankImage_ != 0 && IsContextCurrent(binding_)) glDeleteTextures(1, &blankImage_);
    // The instance's event queue is told to forget this session's handle.
    instance_.Events().ForgetSession(Handle());
}

Session::SharedImages* Session::Shared() {
    // Probing happens once per session. With the copy-images setting it is skipped and `shared_`
    // stays empty, so images are copied. A failed probe is not retried.
    if (!sharedProbed_ && !RuntimeTrace::Get().CopyImages()) {
        sharedProbed_ = true;
        // Both contexts must import memory of one device; the application's is current here.
        std::unique_ptr<ExportedMemory> memory = ExportedMemory::ForCurrentContext();
        // The runtime's context is made only when this context's memory can be exported.
        std::unique_ptr<RuntimeImageContext> context = memory != nullptr ? RuntimeImageContext::Create() : nullptr;
        bool importable = false;
        if (context != nullptr) {
            // The import check runs with the runtime's context current; the application's context
            // is restored when `current` ends.
            const RuntimeImageContext::Current current(*context, binding_);
            importable = current.Made() && memory->CurrentContextCanImport();
        }
        // Memory and context are kept together; a null `shared_.memory` is what selects the copy
        // path.
        if (importable) shared_ = {std::move(memory), std::move(context)};
        else LogXr(LogLevelInfo, "Swapchain images are copied: the contexts cannot share memory objects.");
    }
    return shared_.memory != nullptr ? &shared_ : nullptr;
}

void Session::SetState(XrSessionState state) {
    // Setting the same state again queues no event.
    if (state == state_) return;
    state_ = state;
    XrEventDataSessionStateChanged event{XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED};
    event.session = Handle();
    event.state = state;
    event.time = NowXrTime();
    // Each change is queued as an event stamped with the current time, then logged and traced.
    instance_.Events().Push(event);
    LogXr(LogLevelInfo, "Session state %s.", SessionStateName(state));
    RuntimeTrace::Get().Line("state %s", SessionStateName(state));
}

void Session::Synchronize() {
    // Acts only from READY, stepping through SYNCHRONIZED and VISIBLE to FOCUSED so that the
    // application receives each state's event in order.
    if (state_ != XR_SESSION_STATE_READY) return;
    SetState(XR_SESSION_STATE_SYNCHRONIZED);
    SetState(XR_SESSION_STATE_VISIBLE);
    SetState(XR_SESSION_STATE_FOCUSED);
}

void Session::RequestExit() {
    exitRequested_ = true;
    // The session steps down one state at a time; from FOCUSED this queues VISIBLE, SYNCHRONIZED
    // and STOPPING in turn. From IDLE, or READY when not running, only the flag is set.
    if (state_ == XR_SESSION_STATE_FOCUSED) SetState(XR_SESSION_STATE_VISIBLE);
    if (state_ == XR_SESSION_STATE_VISIBLE) SetState(XR_SESSION_STATE_SYNCHRONIZED);
    // A running session that has not synchronized yet passes through SYNCHRONIZED first.
    if (state_ == XR_SESSION_STATE_READY && running_) SetState(XR_SESSION_STATE_SYNCHRONIZED);
    if (state_ == XR_SESSION_STATE_SYNCHRONIZED) SetState(XR_SESSION_STATE_STOPPING);
}

const char* SessionStateName(XrSessionState state) {
    switch (state) {
    case XR_SESSION_STATE_IDLE: return "IDLE";
    case XR_SESSION_STATE_READY: return "READY";
    case XR_SESSION_STATE_SYNCHRONIZED: return "SYNCHRONIZED";
    case XR_SESSION_STATE_VISIBLE: return "VISIBLE";
    case XR_SESSION_STATE_FOCUSED: return "FOCUSED";
    case XR_SESSION_STATE_STOPPING: return "STOPPING";
    case XR_SESSION_STATE_LOSS_PENDING: return "LOSS_PENDING";
    case XR_SESSION_STATE_EXITING: return "EXITING";
    // Any value not listed above gives "UNKNOWN".
    default: return "UNKNOWN";
    }
}

}  // namespace qarnix::openxr
