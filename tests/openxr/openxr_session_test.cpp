// An OpenXR application of the test's own, with an EGL context (XR_MNDX_egl_enable), through
// the distribution's loader on the simulated headset: the session's states in order, the
// reference spaces and their bounds, the views, the swapchains, the frame loop's order and
// pacing, and the colours each eye's swapchain had on the headset's displays. Then the
// answers for what hello_xr never does: calls out of order, wrong structure types, invalid
// handles (sent straight to the runtime, past the loader), and the action system.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/openxr/openxr_run_record.h"
#include "tests/openxr/openxr_session_fixture.h"

namespace qarnix::test {
namespace {

// Drives OpenXR sessions on the simulated headset and checks the runtime's answer at each step,
// using the fixture's instance_, system_, session_, gl_, trace_ and scanouts_.
// FramesOfEachEyeReachTheirDisplay runs once per image path: it creates the session, probes spaces
// and swapchains, renders kFrames frames with the left eye red and the right eye green, follows
// the state changes through to exit, and then compares the trace record and the scanout images
// with what was rendered. The second test calls runtime entry points directly with bad handles and
// mistyped structures. The third covers action sets, bindings and action state before the session
// begins. kFrames is also the frame count the trace record must show.
constexpr uint32_t kFrames = 4;
// All four valid and tracked bits. The head's location is compared with EXPECT_EQ, so a missing
// bit or any extra bit fails.
constexpr XrSpaceLocationFlags kTrackedFlags =
    XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
    XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;

// Red means a red channel above 40 and more than three times each of the other two. For example
// (200, 50, 50) passes because 200 > 150, but (120, 50, 10) fails because 120 < 150. Dim or mixed
// pixels match neither colour.
bool IsRed(const uint8_t* p) { return p[0] > 40 && p[0] > 3 * p[1] && p[0] > 3 * p[2]; }
bool IsGreen(const uint8_t* p) { return p[1] > 40 && p[1] > 3 * p[0] && p[1] > 3 * p[2]; }

// Uses the fixture's default (copyImages false), so images are shared wherever the context can
// import memory.
class OpenXrSessionTest : public OpenXrSessionFixture {};

// Both ways images reach the compositor: memory shared with the runtime (where the driver
// allows it), and the copy at the frame's end (forced).
class OpenXrImagePathTest : public OpenXrSessionFixture, public ::testing::WithParamInterface<bool> {
protected:
    // GetParam() true forces the copy by setting QARNIX_OPENXR_COPY_IMAGES in SetUp.
    OpenXrImagePathTest() : OpenXrSessionFixture(GetParam()) {}
};

// The parameter false is named "Shared" even where the driver lacks GL_EXT_memory_object_fd.
// ExpectedImagePath still returns "copied" there, so the test holds either way.
INSTANTIATE_TEST_SUITE_P(ImagePaths, OpenXrImagePathTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Copied" : "Shared"; });

// Counts entries under /proc/self/fd. The iterator's own open descriptor is included, but it is
// included in both counts alike, so the before and after values stay comparable.
size_t OpenFileDescriptors() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

TEST_P(OpenXrImagePathTest, FramesOfEachEyeReachTheirDisplay) {
    // Shared images hold an fd per import until their swapchain goes: none may outlive the session.
    const size_t fdsBefore = OpenFileDescriptors();
    // CreateSession also checks its two refusals before it succeeds, so any other result means one
    // of those steps went wrong.
    ASSERT_EQ(CreateSession(), XR_SUCCESS);
    // PollStates drains every queued event, so later calls see only the states that changed after
    // this point.
    EXPECT_EQ(PollStates(instance_), (std::vector<XrSessionState>{XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY}));

    // Reference spaces and the stage's bounds (the simulated play area is a 3 m square).
    uint32_t count = 0;
    XrReferenceSpaceType types[3];
    // A capacity of 1 against three offered types is refused. Only the call with capacity 3 is
    // trusted for count.
    EXPECT_EQ(xrEnumerateReferenceSpaces(session_, 1, &count, types), XR_ERROR_SIZE_INSUFFICIENT);
    ASSERT_EQ(xrEnumerateReferenceSpaces(session_, 3, &count, types), XR_SUCCESS);
    EXPECT_EQ(count, 3u);
    XrExtent2Df bounds{};
    ASSERT_EQ(xrGetReferenceSpaceBoundsRect(session_, XR_REFERENCE_SPACE_TYPE_STAGE, &bounds), XR_SUCCESS);
    EXPECT_NEAR(bounds.width, 3.0f, 0.01f);
    EXPECT_NEAR(bounds.height, 3.0f, 0.01f);
    // XR_SPACE_BOUNDS_UNAVAILABLE is a success code, not an error: the local space exists but has
    // no bounds.
    EXPECT_EQ(xrGetReferenceSpaceBoundsRect(session_, XR_REFERENCE_SPACE_TYPE_LOCAL, &bounds),
              XR_SPACE_BOUNDS_UNAVAILABLE);
    XrReferenceSpaceCreateInfo spaceInfo{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
    // An identity quaternion. Everything else in the pose stays zero from the value-initialised
    // structure.
    spaceInfo.poseInReferenceSpace.orientation.w = 1.0f;
    XrSpace local = XR_NULL_HANDLE, view = XR_NULL_HANDLE, stage = XR_NULL_HANDLE;
    spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    ASSERT_EQ(xrCreateReferenceSpace(session_, &spaceInfo, &local), XR_SUCCESS);
    spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    ASSERT_EQ(xrCreateReferenceSpace(session_, &spaceInfo, &view), XR_SUCCESS);
    spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
    ASSERT_EQ(xrCreateReferenceSpace(session_, &spaceInfo, &stage), XR_SUCCESS);
    // This space type needs an extension that the instance did not enable, so it is refused.
    spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_UNBOUNDED_MSFT;
    XrSpace refused = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateReferenceSpace(session_, &spaceInfo, &refused), XR_ERROR_REFERENCE_SPACE_UNSUPPORTED);
    spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    // A quaternion of length 2 is not a unit rotation, so the pose is invalid.
    spaceInfo.poseInReferenceSpace.orientation.w = 2.0f;
    EXPECT_EQ(xrCreateReferenceSpace(session_, &spaceInfo, &refused), XR_ERROR_POSE_INVALID);

    // Swapchains: the offered formats, the refused kinds, one per eye.
    int64_t formats[8];
    // Assumes no more than 8 formats are offered. count then gives the filled prefix.
    ASSERT_EQ(xrEnumerateSwapchainFormats(session_, 8, &count, formats), XR_SUCCESS);
    const std::vector<int64_t> offered(formats, formats + count);
    EXPECT_NE(std::find(offered.begin(), offered.end(), GL_SRGB8_ALPHA8), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), GL_RGBA8), offered.end());
    // Both eyes get swapchains of view 0's recommended size. The layer rectangles later use the
    // same chainInfo size.
    XrViewConfigurationView configViews[2] = {{XR_TYPE_VIEW_CONFIGURATION_VIEW}, {XR_TYPE_VIEW_CONFIGURATION_VIEW}};
    ASSERT_EQ(xrEnumerateViewConfigurationViews(instance_, system_, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2,
                                                &count, configViews),
              XR_SUCCESS);
    XrSwapchainCreateInfo chainInfo{XR_TYPE_SWAPCHAIN_CREATE_INFO};
    chainInfo.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
    // GL_RGBA16F is not among the offered formats. The refused call must leave chains[0] unset for
    // the loop below.
    chainInfo.format = GL_RGBA16F;
    chainInfo.sampleCount = chainInfo.faceCount = chainInfo.arraySize = chainInfo.mipCount = 1;
    chainInfo.width = configViews[0].recommendedImageRectWidth;
    chainInfo.height = configViews[0].recommendedImageRectHeight;
    XrSwapchain chains[2] = {XR_NULL_HANDLE, XR_NULL_HANDLE};
    EXPECT_EQ(xrCreateSwapchain(session_, &chainInfo, &chains[0]), XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED);
    chainInfo.format = GL_RGBA8;
    // Array swapchains (arraySize 2) are refused as a feature, even with an accepted format.
    chainInfo.arraySize = 2;
    EXPECT_EQ(xrCreateSwapchain(session_, &chainInfo, &chains[0]), XR_ERROR_FEATURE_UNSUPPORTED);
    chainInfo.arraySize = 1;
    std::vector<XrSwapchainImageOpenGLKHR> images[2];
    for (int eye = 0; eye < 2; ++eye) {
        ASSERT_EQ(xrCreateSwapchain(session_, &chainInfo, &chains[eye]), XR_SUCCESS);
        // The two-call idiom: capacity 0 with a null array only asks for the image count.
        ASSERT_EQ(xrEnumerateSwapchainImages(chains[eye], 0, &count, nullptr), XR_SUCCESS);
        images[eye].assign(count, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
        // A wrong structure type in the first element makes the whole enumeration fail validation.
        // The type is restored before the real call.
        images[eye][0].type = XR_TYPE_SWAPCHAIN_IMAGE_VULKAN_KHR;
        EXPECT_EQ(xrEnumerateSwapchainImages(chains[eye], count, &count,
                                             reinterpret_cast<XrSwapchainImageBaseHeader*>(images[eye].data())),
                  XR_ERROR_VALIDATION_FAILURE);
        images[eye][0].type = XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR;
        ASSERT_EQ(xrEnumerateSwapchainImages(chains[eye], count, &count,
                                             reinterpret_cast<XrSwapchainImageBaseHeader*>(images[eye].data())),
                  XR_SUCCESS);
        // The names are textures in the application's own context, so gl_ must be current on this
        // thread.
        EXPECT_TRUE(glIsTexture(images[eye][0].image));
    }
    XrSwapchainImageWaitInfo waitImage{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
    waitImage.timeout = XR_INFINITE_DURATION;
    // No image has been acquired yet, so neither wait nor release is allowed.
    EXPECT_EQ(xrWaitSwapchainImage(chains[0], &waitImage), XR_ERROR_CALL_ORDER_INVALID);
    EXPECT_EQ(xrReleaseSwapchainImage(chains[0], nullptr), XR_ERROR_CALL_ORDER_INVALID);

    // The frame loop before and after the session begins.
    XrFrameState frame{XR_TYPE_FRAME_STATE};
    // Before xrBeginSession, frame calls and xrEndSession both report that the session is not
    // running.
    EXPECT_EQ(xrWaitFrame(session_, nullptr, &frame), XR_ERROR_SESSION_NOT_RUNNING);
    EXPECT_EQ(xrEndSession(session_), XR_ERROR_SESSION_NOT_RUNNING);
    XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
    begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO;
    // The headset offers only the stereo configuration, so a mono begin is refused.
    EXPECT_EQ(xrBeginSession(session_, &begin), XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
    begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    ASSERT_EQ(xrBeginSession(session_, &begin), XR_SUCCESS);
    EXPECT_EQ(xrBeginSession(session_, &begin), XR_ERROR_SESSION_RUNNING);
    // A running session can end only after it reaches STOPPING.
    EXPECT_EQ(xrEndSession(session_), XR_ERROR_SESSION_NOT_STOPPING);
    // xrBeginFrame needs a preceding xrWaitFrame, and xrEndFrame needs a begun frame, so both are
    // out of order here.
    EXPECT_EQ(xrBeginFrame(session_, nullptr), XR_ERROR_CALL_ORDER_INVALID);
    XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
    end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    end.displayTime = 1;
    EXPECT_EQ(xrEndFrame(session_, &end), XR_ERROR_CALL_ORDER_INVALID);

    // RGBA float clear colours, indexed by eye: 0 is red and 1 is green.
    const float colours[2][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}};
    XrTime previous = 0;
    for (uint32_t n = 0; n < kFrames; ++n) {
        SCOPED_TRACE(n);
        frame = {XR_TYPE_FRAME_STATE};
        ASSERT_EQ(xrWaitFrame(session_, nullptr, &frame), XR_SUCCESS);
        // Predicted times must rise strictly. The last one is kept in previous for the head
        // location after the loop.
        EXPECT_GT(frame.predictedDisplayTime, previous);
        // The period must be within 0.1 ms of one refresh interval. At 60 Hz, for example, that is
        // 16,666,667 ns ± 100,000.
        EXPECT_NEAR(double(frame.predictedDisplayPeriod), 1e9 / kTestRefreshHz, 1e5);
        EXPECT_EQ(frame.shouldRender, XR_TRUE);
        previous = frame.predictedDisplayTime;
        ASSERT_EQ(xrBeginFrame(session_, nullptr), XR_SUCCESS);

        XrViewLocateInfo locate{XR_TYPE_VIEW_LOCATE_INFO};
        locate.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        locate.displayTime = frame.predictedDisplayTime;
        locate.space = view;
        XrViewState viewState{XR_TYPE_VIEW_STATE};
        XrView views[2] = {{XR_TYPE_VIEW}, {XR_TYPE_VIEW}};
        // Stereo needs two views, so capacity 1 is refused.
        EXPECT_EQ(xrLocateViews(session_, &locate, &viewState, 1, &count, views), XR_ERROR_SIZE_INSUFFICIENT);
        ASSERT_EQ(xrLocateViews(session_, &locate, &viewState, 2, &count, views), XR_SUCCESS);
        EXPECT_TRUE(viewState.viewStateFlags & XR_VIEW_STATE_ORIENTATION_VALID_BIT);
        // In the head's own space the eyes sit either side, each plane turned outwards by its yaw.
        EXPECT_NEAR(views[0].pose.position.x, -0.03175f, 0.001f);
        EXPECT_NEAR(views[1].pose.position.x, 0.03175f, 0.001f);
        // A positive quaternion y turns the plane about +Y, to the left. So the left eye yaws left
        // and the right eye yaws right.
        EXPECT_GT(views[0].pose.orientation.y, 0.0f);
        EXPECT_LT(views[1].pose.orientation.y, 0.0f);
        // The left eye's horizontal field is symmetric, and its upward half-angle exceeds 0.5 rad.
        EXPECT_NEAR(views[0].fov.angleLeft, -views[0].fov.angleRight, 1e-5f);
        EXPECT_GT(views[0].fov.angleUp, 0.5f);
        // The layer's views in the local space, where the application renders.
        locate.space = local;
        // The views are located again in local space because the projection layer's poses must be
        // in the layer's space.
        ASSERT_EQ(xrLocateViews(session_, &locate, &viewState, 2, &count, views), XR_SUCCESS);

        XrCompositionLayerProjectionView layerViews[2];
        for (int eye = 0; eye < 2; ++eye) {
            uint32_t index = 0;
            // Per eye the order is acquire, wait, draw, release. The index from acquire selects
            // which image to clear.
            ASSERT_EQ(xrAcquireSwapchainImage(chains[eye], nullptr, &index), XR_SUCCESS);
            ASSERT_EQ(xrWaitSwapchainImage(chains[eye], &waitImage), XR_SUCCESS);
            gl_.Clear(images[eye][index].image, colours[eye]);
            // glFinish blocks until the clear has completed, so the image is finished before it
            // goes back to the runtime.
            glFinish();
            ASSERT_EQ(xrReleaseSwapchainImage(chains[eye], nullptr), XR_SUCCESS);
            layerViews[eye] = {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW};
            layerViews[eye].pose = views[eye].pose;
            layerViews[eye].fov = views[eye].fov;
            layerViews[eye].subImage.swapchain = chains[eye];
            // The full image. Rectangle checks compare this with the swapchain's size.
            layerViews[eye].subImage.imageRect = {{0, 0}, {int32_t(chainInfo.width), int32_t(chainInfo.height)}};
        }
        XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
        layer.space = local;
        layer.viewCount = 2;
        layer.views = layerViews;
        const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<XrCompositionLayerBaseHeader*>(&layer)};
        end.displayTime = frame.predictedDisplayTime;
        end.layerCount = 1;
        end.layers = layers;
        // Only on frame 0. Each refused xrEndFrame must leave the frame open, because the valid
        // call below still has to succeed.
        if (n == 0) {
            // A rectangle outside its image, and a blend mode the headset has not, are refused.
            layerViews[1].subImage.imageRect.extent.width += 1;
            EXPECT_EQ(xrEndFrame(session_, &end), XR_ERROR_SWAPCHAIN_RECT_INVALID);
            layerViews[1].subImage.imageRect.extent.width -= 1;
            end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_ADDITIVE;
            EXPECT_EQ(xrEndFrame(session_, &end), XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED);
            end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        }
        ASSERT_EQ(xrEndFrame(session_, &end), XR_SUCCESS);
    }
    // Frames have been submitted, so the session is now expected to have moved through
    // SYNCHRONIZED and VISIBLE to FOCUSED.
    EXPECT_EQ(PollStates(instance_), (std::vector<XrSessionState>{XR_SESSION_STATE_SYNCHRONIZED,
                                                                  XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED}));

    // The tracked head in the local space.
    XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
    // Locates at the last predicted display time. Time 0 is refused as invalid.
    ASSERT_EQ(xrLocateSpace(view, local, previous, &location), XR_SUCCESS);
    EXPECT_EQ(location.locationFlags, kTrackedFlags);
    EXPECT_EQ(xrLocateSpace(view, local, 0, &location), XR_ERROR_TIME_INVALID);

    // Asking to exit steps the session back down to STOPPING, which is the only state where
    // xrEndSession succeeds.
    ASSERT_EQ(xrRequestExitSession(session_), XR_SUCCESS);
    EXPECT_EQ(PollStates(instance_), (std::vector<XrSessionState>{XR_SESSION_STATE_VISIBLE,
                                                                  XR_SESSION_STATE_SYNCHRONIZED,
                                                                  XR_SESSION_STATE_STOPPING}));
    ASSERT_EQ(xrEndSession(session_), XR_SUCCESS);
    EXPECT_EQ(PollStates(instance_),
              (std::vector<XrSessionState>{XR_SESSION_STATE_IDLE, XR_SESSION_STATE_EXITING}));
    // Reads the file named by QARNIX_OPENXR_TRACE. SetUp removed it, so only this test's session
    // appears in it. The expected frame count of kFrames means the two refused end calls on frame
    // 0 add no frames.
    const RunRecord record = ReadRunRecord(trace_);
    EXPECT_EQ(record.frames, kFrames);
    // One entry only: both swapchains took the same image path, the one ExpectedImagePath predicts
    // for this context.
    EXPECT_EQ(record.swapchains, (std::map<std::string, int>{{ExpectedImagePath(), int(std::size(chains))}}));

    // Each display shows its eye's colour and never the other eye's; the side planes stay black.
    const auto shots = ScanoutImages(scanouts_);
    // One image per display.
    ASSERT_EQ(shots.size(), 2u);
    int redDisplays = 0, greenDisplays = 0;
    for (const auto& path : shots) {
        SCOPED_TRACE(path.string());
        framework::Image image;
        ASSERT_TRUE(framework::LoadImageFile(path.string(), &image));
        const ColourCounts red = CountColour(image, IsRed);
        const ColourCounts green = CountColour(image, IsGreen);
        const uint64_t pixels = uint64_t(image.width) * image.height;
        SCOPED_TRACE("mostly " + DominantColour(image));
        // More than a tenth of each display must be black, the area the blank side planes leave.
        EXPECT_GT(red.black, pixels / 10);
        // At the strength stored: the blank side planes do not dim the front ones where they overlap.
        if (red.matching > pixels / 5) {
            ++redDisplays;
            EXPECT_EQ(green.matching, 0u);
            // Exactly full red, as stored, so no overlap has dimmed the front plane.
            EXPECT_EQ(DominantColour(image), "255 0 0");
        } else if (green.matching > pixels / 5) {
            ++greenDisplays;
            EXPECT_EQ(red.matching, 0u);
            EXPECT_EQ(DominantColour(image), "0 255 0");
        }
    }
    EXPECT_EQ(redDisplays, 1);
    EXPECT_EQ(greenDisplays, 1);

    // Swapchains and spaces are destroyed before the session. The descriptor check after them then
    // covers every shared image's import.
    for (XrSwapchain chain : chains) EXPECT_EQ(xrDestroySwapchain(chain), XR_SUCCESS);
    for (XrSpace space : {local, view, stage}) EXPECT_EQ(xrDestroySpace(space), XR_SUCCESS);
    EXPECT_EQ(xrDestroySession(session_), XR_SUCCESS);
    session_ = XR_NULL_HANDLE;
    EXPECT_EQ(OpenFileDescriptors(), fdsBefore);
}

TEST_F(OpenXrSessionTest, InvalidHandlesAndWrongStructuresAreRefused) {
    ASSERT_EQ(CreateSession(), XR_SUCCESS);
    // Straight to the runtime: the loader would screen some of these itself.
    DirectRuntime runtime;
    auto locate = runtime.Get<PFN_xrLocateSpace>(instance_, "xrLocateSpace");
    auto destroySpace = runtime.Get<PFN_xrDestroySpace>(instance_, "xrDestroySpace");
    auto waitFrame = runtime.Get<PFN_xrWaitFrame>(instance_, "xrWaitFrame");
    auto acquire = runtime.Get<PFN_xrAcquireSwapchainImage>(instance_, "xrAcquireSwapchainImage");
    auto beginSession = runtime.Get<PFN_xrBeginSession>(instance_, "xrBeginSession");
    // All five entry points must resolve, because each one is called below.
    ASSERT_TRUE(locate && destroySpace && waitFrame && acquire && beginSession);
    const auto bogus = [](uint64_t v) { return v; };
    XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
    // Neither value came from the runtime, so the call must fail on the handle.
    EXPECT_EQ(locate(reinterpret_cast<XrSpace>(bogus(0x10)), reinterpret_cast<XrSpace>(bogus(0x20)), 1, &location),
              XR_ERROR_HANDLE_INVALID);
    // A real handle of the wrong kind must be refused as well.
    EXPECT_EQ(destroySpace(reinterpret_cast<XrSpace>(session_)), XR_ERROR_HANDLE_INVALID);  // a session is no space
    XrFrameState frame{XR_TYPE_FRAME_STATE};
    // The instance handle is passed where a session is expected.
    EXPECT_EQ(waitFrame(reinterpret_cast<XrSession>(instance_), nullptr, &frame), XR_ERROR_HANDLE_INVALID);
    uint32_t index = 0;
    // A swapchain handle value the runtime never returned.
    EXPECT_EQ(acquire(reinterpret_cast<XrSwapchain>(bogus(0x30)), nullptr, &index), XR_ERROR_HANDLE_INVALID);

    struct StructureCase {
        const char* what;
        XrResult result;
    };
    // A begin info whose type field claims to be a session create info.
    XrSessionBeginInfo begin{XR_TYPE_SESSION_CREATE_INFO};
    begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    // Each of these structures carries the type of a different structure.
    XrFrameState wrongState{XR_TYPE_VIEW_STATE};
    XrReferenceSpaceCreateInfo wrongSpace{XR_TYPE_ACTION_SPACE_CREATE_INFO};
    XrSpace space = XR_NULL_HANDLE;
    // The calls run while the array is initialised, in order. Only the reference space call goes
    // through the loader.
    const StructureCase cases[] = {
        {"begin info", beginSession(session_, &begin)},
        {"frame state", waitFrame(session_, nullptr, &wrongState)},
        {"reference space info", xrCreateReferenceSpace(session_, &wrongSpace, &space)},
    };
    for (const StructureCase& c : cases) EXPECT_EQ(c.result, XR_ERROR_VALIDATION_FAILURE) << c.what;
    EXPECT_EQ(xrDestroySession(session_), XR_SUCCESS);
}

TEST_F(OpenXrSessionTest, ActionsOnTheSimpleController) {
    XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
    // The capital letter and the space make the name an invalid path component.
    snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "Bad Name");
    snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Game");
    XrActionSet set = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateActionSet(instance_, &setInfo, &set), XR_ERROR_PATH_FORMAT_INVALID);
    snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "game");
    setInfo.localizedActionSetName[0] = '\0';
    // An empty localized name is refused on its own, after the name itself has been corrected.
    EXPECT_EQ(xrCreateActionSet(instance_, &setInfo, &set), XR_ERROR_LOCALIZED_NAME_INVALID);
    snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Game");
    ASSERT_EQ(xrCreateActionSet(instance_, &setInfo, &set), XR_SUCCESS);
    XrActionSet duplicate = XR_NULL_HANDLE;
    // A second set with the same name is refused. set keeps the first one.
    EXPECT_EQ(xrCreateActionSet(instance_, &setInfo, &duplicate), XR_ERROR_NAME_DUPLICATED);

    XrPath hands[2], foot = XR_NULL_PATH;
    ASSERT_EQ(xrStringToPath(instance_, "/user/hand/left", &hands[0]), XR_SUCCESS);
    ASSERT_EQ(xrStringToPath(instance_, "/user/hand/right", &hands[1]), XR_SUCCESS);
    // The path can be made, but no action accepts it as a subaction path.
    ASSERT_EQ(xrStringToPath(instance_, "/user/foot", &foot), XR_SUCCESS);
    // Every action gets its name as its localized name too, and every action goes into set.
    auto makeAction = [&](const char* name, XrActionType type, const XrPath* paths, uint32_t count, XrAction* out) {
        XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
        snprintf(info.actionName, sizeof info.actionName, "%s", name);
        snprintf(info.localizedActionName, sizeof info.localizedActionName, "%s", name);
        info.actionType = type;
        info.countSubactionPaths = count;
        info.subactionPaths = paths;
        return xrCreateAction(set, &info, out);
    };
    XrAction select = XR_NULL_HANDLE, aim = XR_NULL_HANDLE, late = XR_NULL_HANDLE;
    // A foot subaction path is refused when the action is created.
    EXPECT_EQ(makeAction("kick", XR_ACTION_TYPE_BOOLEAN_INPUT, &foot, 1, &late), XR_ERROR_PATH_UNSUPPORTED);
    ASSERT_EQ(makeAction("select", XR_ACTION_TYPE_BOOLEAN_INPUT, hands, 2, &select), XR_SUCCESS);
    ASSERT_EQ(makeAction("aim", XR_ACTION_TYPE_POSE_INPUT, hands, 2, &aim), XR_SUCCESS);

    // The xrStringToPath results are not checked. Only the suggestion call's result is returned.
    auto suggest = [&](const char* profile, std::vector<std::pair<XrAction, const char*>> bindings) {
        XrPath profilePath = XR_NULL_PATH;
        xrStringToPath(instance_, profile, &profilePath);
        std::vector<XrActionSuggestedBinding> list;
        for (auto& [action, path] : bindings) {
            XrActionSuggestedBinding b{action, XR_NULL_PATH};
            xrStringToPath(instance_, path, &b.binding);
            list.push_back(b);
        }
        XrInteractionProfileSuggestedBinding suggested{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
        suggested.interactionProfile = profilePath;
        suggested.countSuggestedBindings = uint32_t(list.size());
        suggested.suggestedBindings = list.data();
        return xrSuggestInteractionProfileBindings(instance_, &suggested);
    };
    const char* simple = "/interaction_profiles/khr/simple_controller";
    // The simple controller has no trigger value, so the whole suggestion is refused.
    EXPECT_EQ(suggest(simple, {{select, "/user/hand/left/input/trigger/value"}}), XR_ERROR_PATH_UNSUPPORTED);
    // An interaction profile the headset does not have is still accepted.
    EXPECT_EQ(suggest("/interaction_profiles/valve/index_controller", {{select, "/user/hand/left/input/a/click"}}),
              XR_SUCCESS);  // hardware the headset does not have: accepted, unused
    // These bindings for the simple controller are the ones that take effect. The right hand gets
    // no aim binding.
    ASSERT_EQ(suggest(simple, {{select, "/user/hand/left/input/select/click"},
                               {select, "/user/hand/right/input/select/click"},
                               {aim, "/user/hand/left/input/aim/pose"}}),
              XR_SUCCESS);

    // The session comes after the actions and suggestions, so attaching can still use set.
    ASSERT_EQ(CreateSession(), XR_SUCCESS);
    XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
    get.action = select;
    XrActionStateBoolean boolean{XR_TYPE_ACTION_STATE_BOOLEAN};
    // Action state is unavailable until set is attached to the session.
    EXPECT_EQ(xrGetActionStateBoolean(session_, &get, &boolean), XR_ERROR_ACTIONSET_NOT_ATTACHED);
    XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
    attach.countActionSets = 1;
    attach.actionSets = &set;
    ASSERT_EQ(xrAttachSessionActionSets(session_, &attach), XR_SUCCESS);
    // A session's action sets can be attached only once.
    EXPECT_EQ(xrAttachSessionActionSets(session_, &attach), XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
    // Once set is attached, no new action can be added to it.
    EXPECT_EQ(makeAction("late", XR_ACTION_TYPE_BOOLEAN_INPUT, nullptr, 0, &late), XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);

    XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
    bool profileChanged = false;
    // Drains every queued event and notes whether any of them changed the interaction profile.
    while (xrPollEvent(instance_, &event) == XR_SUCCESS) {
        profileChanged = profileChanged || event.type == XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
        event = {XR_TYPE_EVENT_DATA_BUFFER};
    }
    EXPECT_TRUE(profileChanged);
    XrInteractionProfileState profile{XR_TYPE_INTERACTION_PROFILE_STATE};
    // Because the simple controller bindings were suggested, the left hand reports that profile.
    ASSERT_EQ(xrGetCurrentInteractionProfile(session_, hands[0], &profile), XR_SUCCESS);
    XrPath simplePath = XR_NULL_PATH;
    xrStringToPath(instance_, simple, &simplePath);
    EXPECT_EQ(profile.interactionProfile, simplePath);

    // Not focused (the session has not begun): synced, but nothing is active.
    XrActiveActionSet active{set, XR_NULL_PATH};
    XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
    sync.countActiveActionSets = 1;
    sync.activeActionSets = &active;
    // XR_SESSION_NOT_FOCUSED is a success code. State stays readable, but no action is active.
    EXPECT_EQ(xrSyncActions(session_, &sync), XR_SESSION_NOT_FOCUSED);
    ASSERT_EQ(xrGetActionStateBoolean(session_, &get, &boolean), XR_SUCCESS);
    EXPECT_EQ(boolean.isActive, XR_FALSE);
    XrActionStateFloat floating{XR_TYPE_ACTION_STATE_FLOAT};
    // select is a boolean action, so reading it as a float is a type mismatch.
    EXPECT_EQ(xrGetActionStateFloat(session_, &get, &floating), XR_ERROR_ACTION_TYPE_MISMATCH);
    // The foot path is not one of select's subaction paths.
    get.subactionPath = foot;
    EXPECT_EQ(xrGetActionStateBoolean(session_, &get, &boolean), XR_ERROR_PATH_UNSUPPORTED);

    // Pose actions have spaces; not synced while focused, they are not located.
    XrActionSpaceCreateInfo spaceInfo{XR_TYPE_ACTION_SPACE_CREATE_INFO};
    spaceInfo.action = aim;
    spaceInfo.subactionPath = hands[0];
    spaceInfo.poseInActionSpace.orientation.w = 1.0f;
    XrSpace aimSpace = XR_NULL_HANDLE, local = XR_NULL_HANDLE;
    ASSERT_EQ(xrCreateActionSpace(session_, &spaceInfo, &aimSpace), XR_SUCCESS);
    XrReferenceSpaceCreateInfo localInfo{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
    localInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    localInfo.poseInReferenceSpace.orientation.w = 1.0f;
    ASSERT_EQ(xrCreateReferenceSpace(session_, &localInfo, &local), XR_SUCCESS);
    XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
    // Locating succeeds, but without a focused sync the aim pose has no valid or tracked bits.
    ASSERT_EQ(xrLocateSpace(aimSpace, local, 1, &location), XR_SUCCESS);
    EXPECT_EQ(location.locationFlags, 0u);

    uint32_t count = 0;
    XrBoundSourcesForActionEnumerateInfo sources{XR_TYPE_BOUND_SOURCES_FOR_ACTION_ENUMERATE_INFO};
    sources.action = select;
    // The two sources are the left and right select clicks. The refused trigger suggestion added
    // none.
    ASSERT_EQ(xrEnumerateBoundSourcesForAction(session_, &sources, 0, &count, nullptr), XR_SUCCESS);
    EXPECT_EQ(count, 2u);
    // Destroying the action set first leaves its action space standing, unlocated.
    EXPECT_EQ(xrDestroyActionSet(set), XR_SUCCESS);
    EXPECT_EQ(xrLocateSpace(aimSpace, local, 1, &location), XR_SUCCESS);
    EXPECT_EQ(xrDestroySpace(aimSpace), XR_SUCCESS);
    EXPECT_EQ(xrDestroySession(session_), XR_SUCCESS);
}

}  // namespace
}  // namespace qarnix::test
