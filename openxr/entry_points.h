// The runtime's implementations of the OpenXR functions, reached by the loader through
// xrGetInstanceProcAddr (proc_table.cpp). Each is a guarded boundary (entry_guard.h).
#pragma once
#include "openxr/xr_platform.h"

namespace qarnix::openxr {

// Instance, properties, events, strings, paths (entry_instance.cpp).
XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* function);
// Always reports a count of zero.
XrResult XRAPI_CALL EnumerateApiLayerProperties(uint32_t capacity, uint32_t* count, XrApiLayerProperties* properties);
// Lists kExtensions with their versions; a non-empty layer name gives
// XR_ERROR_API_LAYER_NOT_PRESENT.
XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layerName, uint32_t capacity, uint32_t* count,
                                                         XrExtensionProperties* properties);
// Only one instance can exist at a time; while it lives, creation returns XR_ERROR_LIMIT_REACHED
// after validation passes.
XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* instance);
// Destroys the instance and what it owns, then disconnects the headset.
XrResult XRAPI_CALL DestroyInstance(XrInstance instance);
// Fills the runtime name and version; the name is truncated to its field.
XrResult XRAPI_CALL GetInstanceProperties(XrInstance instance, XrInstanceProperties* properties);
XrResult XRAPI_CALL PollEvent(XrInstance instance, XrEventDataBuffer* event);
// Values not in the reflection list are written as a success or failure prefix plus the number,
// and the call still succeeds.
XrResult XRAPI_CALL ResultToString(XrInstance instance, XrResult value, char buffer[XR_MAX_RESULT_STRING_SIZE]);
XrResult XRAPI_CALL StructureTypeToString(XrInstance instance, XrStructureType value,
                                          char buffer[XR_MAX_STRUCTURE_NAME_SIZE]);
// Interns the string and returns its id; rejected text gives XR_ERROR_PATH_FORMAT_INVALID.
XrResult XRAPI_CALL StringToPath(XrInstance instance, const char* pathString, XrPath* path);
// A two-call string query on an interned path; unknown ids give XR_ERROR_PATH_INVALID.
XrResult XRAPI_CALL PathToString(XrInstance instance, XrPath path, uint32_t capacity, uint32_t* count, char* buffer);

// System, view configurations, blend modes, graphics requirements, time (entry_system.cpp).
XrResult XRAPI_CALL GetSystem(XrInstance instance, const XrSystemGetInfo* info, XrSystemId* systemId);
XrResult XRAPI_CALL GetSystemProperties(XrInstance instance, XrSystemId systemId, XrSystemProperties* properties);
XrResult XRAPI_CALL EnumerateEnvironmentBlendModes(XrInstance instance, XrSystemId systemId,
                                                   XrViewConfigurationType viewConfigurationType, uint32_t capacity,
                                                   uint32_t* count, XrEnvironmentBlendMode* modes);
XrResult XRAPI_CALL EnumerateViewConfigurations(XrInstance instance, XrSystemId systemId, uint32_t capacity,
                                                uint32_t* count, XrViewConfigurationType* types);
XrResult XRAPI_CALL GetViewConfigurationProperties(XrInstance instance, XrSystemId systemId,
                                                   XrViewConfigurationType type,
                                                   XrViewConfigurationProperties* properties);
XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance instance, XrSystemId systemId,
                                                    XrViewConfigurationType type, uint32_t capacity, uint32_t* count,
                                                    XrViewConfigurationView* views);
// CreateSession fails with XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING until the instance records
// that this was queried.
XrResult XRAPI_CALL GetOpenGLGraphicsRequirementsKHR(XrInstance instance, XrSystemId systemId,
                                                     XrGraphicsRequirementsOpenGLKHR* requirements);
XrResult XRAPI_CALL ConvertTimespecTimeToTimeKHR(XrInstance instance, const struct timespec* timespecTime,
                                                 XrTime* time);
XrResult XRAPI_CALL ConvertTimeToTimespecTimeKHR(XrInstance instance, XrTime time, struct timespec* timespecTime);

// Session lifecycle (entry_session.cpp).
XrResult XRAPI_CALL CreateSession(XrInstance instance, const XrSessionCreateInfo* info, XrSession* session);
// Hands destruction to the session's owning instance, whatever state the session is in.
XrResult XRAPI_CALL DestroySession(XrSession session);
// Needs primary stereo and a READY session that is not yet running. It re-anchors LOCAL at the
// current head.
XrResult XRAPI_CALL BeginSession(XrSession session, const XrSessionBeginInfo* info);
// Needs a running session in STOPPING. It logs frame timing, hides quads, and moves through IDLE
// to EXITING.
XrResult XRAPI_CALL EndSession(XrSession session);
// Needs a running session; EndFrame can also request exit after a traced frame count.
XrResult XRAPI_CALL RequestExitSession(XrSession session);

// Spaces (entry_space.cpp).
XrResult XRAPI_CALL EnumerateReferenceSpaces(XrSession session, uint32_t capacity, uint32_t* count,
                                             XrReferenceSpaceType* spaces);
XrResult XRAPI_CALL CreateReferenceSpace(XrSession session, const XrReferenceSpaceCreateInfo* info, XrSpace* space);
XrResult XRAPI_CALL GetReferenceSpaceBoundsRect(XrSession session, XrReferenceSpaceType type, XrExtent2Df* bounds);
XrResult XRAPI_CALL CreateActionSpace(XrSession session, const XrActionSpaceCreateInfo* info, XrSpace* space);
XrResult XRAPI_CALL LocateSpace(XrSpace space, XrSpace baseSpace, XrTime time, XrSpaceLocation* location);
XrResult XRAPI_CALL DestroySpace(XrSpace space);

// Swapchains (entry_swapchain.cpp).
XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession session, uint32_t capacity, uint32_t* count, int64_t* formats);
XrResult XRAPI_CALL CreateSwapchain(XrSession session, const XrSwapchainCreateInfo* info, XrSwapchain* swapchain);
XrResult XRAPI_CALL DestroySwapchain(XrSwapchain swapchain);
XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain swapchain, uint32_t capacity, uint32_t* count,
                                             XrSwapchainImageBaseHeader* images);
XrResult XRAPI_CALL AcquireSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo* info,
                                          uint32_t* index);
XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageWaitInfo* info);
XrResult XRAPI_CALL ReleaseSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageReleaseInfo* info);

// The frame loop and views (entry_frame.cpp).
XrResult XRAPI_CALL WaitFrame(XrSession session, const XrFrameWaitInfo* info, XrFrameState* state);
// Needs an unmatched WaitFrame; an unended earlier frame is dropped with XR_FRAME_DISCARDED.
XrResult XRAPI_CALL BeginFrame(XrSession session, const XrFrameBeginInfo* info);
// Only opaque blend and the first projection layer are shown; quad layers go to overlays.
XrResult XRAPI_CALL EndFrame(XrSession session, const XrFrameEndInfo* info);
// Only primary stereo; the view state is written only when views were filled.
XrResult XRAPI_CALL LocateViews(XrSession session, const XrViewLocateInfo* info, XrViewState* state,
                                uint32_t capacity, uint32_t* count, XrView* views);

// Actions (entry_action.cpp).
XrResult XRAPI_CALL CreateActionSet(XrInstance instance, const XrActionSetCreateInfo* info, XrActionSet* actionSet);
XrResult XRAPI_CALL DestroyActionSet(XrActionSet actionSet);
XrResult XRAPI_CALL CreateAction(XrActionSet actionSet, const XrActionCreateInfo* info, XrAction* action);
XrResult XRAPI_CALL DestroyAction(XrAction action);
XrResult XRAPI_CALL SuggestInteractionProfileBindings(XrInstance instance,
                                                      const XrInteractionProfileSuggestedBinding* suggested);
XrResult XRAPI_CALL AttachSessionActionSets(XrSession session, const XrSessionActionSetsAttachInfo* info);
XrResult XRAPI_CALL GetCurrentInteractionProfile(XrSession session, XrPath topLevelUserPath,
                                                 XrInteractionProfileState* profile);
XrResult XRAPI_CALL GetActionStateBoolean(XrSession session, const XrActionStateGetInfo* info,
                                          XrActionStateBoolean* state);
XrResult XRAPI_CALL GetActionStateFloat(XrSession session, const XrActionStateGetInfo* info, XrActionStateFloat* state);
XrResult XRAPI_CALL GetActionStateVector2f(XrSession session, const XrActionStateGetInfo* info,
                                           XrActionStateVector2f* state);
XrResult XRAPI_CALL GetActionStatePose(XrSession session, const XrActionStateGetInfo* info, XrActionStatePose* state);
XrResult XRAPI_CALL SyncActions(XrSession session, const XrActionsSyncInfo* info);
XrResult XRAPI_CALL EnumerateBoundSourcesForAction(XrSession session, const XrBoundSourcesForActionEnumerateInfo* info,
                                                   uint32_t capacity, uint32_t* count, XrPath* sources);
XrResult XRAPI_CALL GetInputSourceLocalizedName(XrSession session, const XrInputSourceLocalizedNameGetInfo* info,
                                                uint32_t capacity, uint32_t* count, char* buffer);
XrResult XRAPI_CALL ApplyHapticFeedback(XrSession session, const XrHapticActionInfo* info,
                                        const XrHapticBaseHeader* feedback);
XrResult XRAPI_CALL StopHapticFeedback(XrSession session, const XrHapticActionInfo* info);

}  // namespace qarnix::openxr
