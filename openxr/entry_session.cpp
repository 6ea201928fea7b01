// Session entry points: creation with its graphics binding, begin and end, the request to
// exit, destruction.
#include "openxr/entry_guard.h"
#include "openxr/entry_points.h"
#include "openxr/extensions.h"
#include "openxr/frame_conversion.h"
#include "openxr/headset.h"
#include "openxr/runtime_state.h"
#include "openxr/runtime_trace.h"
#include "openxr/scanout_dump.h"
#include "openxr/session.h"
#include "openxr/xr_limits.h"
#include "openxr/xr_log.h"
#include "openxr/xr_time.h"

namespace qarnix::openxr {

namespace {

// LOCAL: at the head, facing where the head faces, gravity-aligned.
XrPosef LocalOrigin() {
    // Falls back to the identity pose when the headset gives no head pose for now. Otherwise only
    // the head's yaw is kept, so LOCAL stays level whatever the head's pitch or roll.
    XrPosef head;
    if (!Headset::Get().HeadPose(NowXrTime(), &head)) return IdentityPose();
    return YawOnly(head);
}

// Stereo is the only configuration accepted. Mono and the Varjo quad configuration are recognised
// but unsupported, and anything else is invalid.
XrResult CheckPrimaryViewConfiguration(XrViewConfigurationType type) {
    if (type == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_SUCCESS;
    if (type == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO || type == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_QUAD_VARJO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    return XR_ERROR_VALIDATION_FAILURE;
}

}  // namespace

XrResult XRAPI_CALL CreateSession(XrInstance handle, const XrSessionCreateInfo* info, XrSession* session) {
    return Guarded("xrCreateSession", [&]() -> XrResult {
        Instance* instance = FindInstance(handle);
        if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || session == nullptr || info->type != XR_TYPE_SESSION_CREATE_INFO ||
            info->createFlags != 0)
            return XR_ERROR_VALIDATION_FAILURE;
        // The system must be the HMD id both in the request and as recorded on the instance, and
        // the headset must be connected.
        if (info->systemId != kHmdSystemId || instance->System() != kHmdSystemId || !Headset::Get().Connected())
            return XR_ERROR_SYSTEM_INVALID;
        if (!instance->GraphicsRequirementsQueried()) return XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING;
        if (instance->CurrentSession() != nullptr) return XR_ERROR_LIMIT_REACHED;
        GraphicsBinding binding;
        // Which binding structs are accepted depends on whether the OpenGL or EGL enable extension
        // was turned on at instance creation.
        const XrResult found =
            FindGraphicsBinding(info->next, instance->HasExtension(kOpenGlEnable), instance->HasExtension(kEglEnable),
                                &binding);
        if (XR_FAILED(found)) {
            LogXr(LogLevelError, "(xrCreateSession) No usable OpenGL graphics binding in the create info.");
            return found;
        }
        // The instance owns the session; the raw pointer is read back from it for the rest of
        // setup.
        instance->AdoptSession(std::make_unique<Session>(*instance, binding));
        Session* created = instance->CurrentSession();
        created->SetLocalInStage(LocalOrigin());
        // Scanouts are kept only while the trace names a dump directory; EndSession writes them
        // out.
        if (!RuntimeTrace::Get().ScanoutDirectory().empty()) RetainScanouts();
        *session = created->Handle();
        TraceCreated(HandleKind::Session);
        // The session passes through IDLE to READY at once, so the application may begin it right
        // away.
        created->SetState(XR_SESSION_STATE_IDLE);
        created->SetState(XR_SESSION_STATE_READY);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL DestroySession(XrSession handle) {
    return Guarded("xrDestroySession", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        session->Owner().DestroySession();
        TraceDestroyed(HandleKind::Session);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL BeginSession(XrSession handle, const XrSessionBeginInfo* info) {
    return Guarded("xrBeginSession", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || info->type != XR_TYPE_SESSION_BEGIN_INFO) return XR_ERROR_VALIDATION_FAILURE;
        const XrResult configuration = CheckPrimaryViewConfiguration(info->primaryViewConfigurationType);
        if (XR_FAILED(configuration)) return configuration;
        // The view configuration is checked before the running state, so a bad configuration
        // reports its own error even on a running session.
        if (session->Running()) return XR_ERROR_SESSION_RUNNING;
        if (session->State() != XR_SESSION_STATE_READY) return XR_ERROR_SESSION_NOT_READY;
        session->SetRunning(true);
        // LOCAL is re-anchored to where the head is when the session begins, not where it was at
        // creation.
        session->SetLocalInStage(LocalOrigin());
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL EndSession(XrSession handle) {
    return Guarded("xrEndSession", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (!session->Running()) return XR_ERROR_SESSION_NOT_RUNNING;
        if (session->State() != XR_SESSION_STATE_STOPPING) return XR_ERROR_SESSION_NOT_STOPPING;
        session->SetRunning(false);
        const Session::FrameLoop& frames = session->Frames();
        // Skipped when nothing was handed over, which also avoids dividing by zero copies.
        if (frames.copies > 0)
            LogXr(LogLevelInfo, "Session ended after %llu frames; handing a frame's images over took %.2f ms on average.",
                  static_cast<unsigned long long>(frames.endedCount),
                  double(frames.copyNs) / double(frames.copies) / 1e6);
        if (!RuntimeTrace::Get().ScanoutDirectory().empty()) {
            // The read-back binds the runtime's EGL context on this thread.
            const ApplicationContextAside aside(session->Binding());
            WriteLastScanouts(RuntimeTrace::Get().ScanoutDirectory());
        }
        session->Quads().HideAll();  // a session that is not running shows nothing
        // IDLE comes before EXITING, so the state goes through IDLE on its way out.
        session->SetState(XR_SESSION_STATE_IDLE);
        // Sessions stop only when the user or the application asked to exit.
        session->SetState(XR_SESSION_STATE_EXITING);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL RequestExitSession(XrSession handle) {
    return Guarded("xrRequestExitSession", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (!session->Running()) return XR_ERROR_SESSION_NOT_RUNNING;
        // Only records the request; a later state change is what leads the application into
        // STOPPING and EndSession.
        session->RequestExit();
        return XR_SUCCESS;
    });
}

}  // namespace qarnix::openxr
