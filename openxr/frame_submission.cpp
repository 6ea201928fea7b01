// SubmitProjectionLayer and SubmitBlankFrame.
#include "openxr/frame_submission.h"

#include <vector>

#include "openxr/frame_conversion.h"
#include "openxr/gl_pixel_store.h"
#include "openxr/graphics_binding.h"
#include "openxr/handles.h"
#include "openxr/headset.h"
#include "openxr/runtime_image_context.h"
#include "openxr/session.h"
#include "openxr/space.h"
#include "openxr/swapchain.h"
#include "openxr/xr_log.h"
#include "qarnix/rendering.h"
#include "qarnix/sdk.h"

namespace qarnix::openxr {

namespace {

// XrTime counts nanoseconds and the library's timestamps count milliseconds, so 2,000,000 ns
// becomes 2.0 ms.
constexpr double kNsPerMs = 1e6;
constexpr GLsizei kBlankImageSize = 16;

// The head pose as the library's render pose.
RenderPose RenderPoseOfHead(const XrPosef& head, XrTime displayTime) {
    RenderPose pose;
    float positionMm[3];
    PoseFromXr(head, pose.orientation, positionMm);
    // Row-major rigid transform of the head in the tracking frame, as the library writes them.
    const float x = pose.orientation[0], y = pose.orientation[1], z = pose.orientation[2], w = pose.orientation[3];
    // The rotation matrix of the unit quaternion, built after PoseFromXr's mirror so that it is in
    // the library's frame; the fourth column filled below holds millimetres.
    const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) pose.transform[row * 4 + col] = r[row][col];
        pose.transform[row * 4 + 3] = positionMm[row];
    }
    // The bottom row makes the 4×4 matrix affine: indices 12 to 14 are 0 and index 15 is 1.
    pose.transform[12] = pose.transform[13] = pose.transform[14] = 0.0f;
    pose.transform[15] = 1.0f;
    pose.timestamp = double(displayTime) / kNsPerMs;
    return pose;
}

// The head pose a view was rendered from.
RenderPose RenderPoseOf(const XrPosef& viewInStage, const XrPosef& eyeInHead, XrTime displayTime) {
    // The view pose is the eye's pose, and composing it with the inverse of the eye's offset in
    // the head leaves the head pose, so both eyes report the same head.
    return RenderPoseOfHead(Compose(viewInStage, Inverse(eyeInHead)), displayTime);
}

XrResult SubmitToService(const FrameSubmission& submission) {
    // Any result other than VRRenderingError_None is logged with its code and answered as a
    // runtime failure.
    const uint32_t result = VRRendering()->Submit(submission);
    if (result != VRRenderingError_None) {
        LogXr(LogLevelError, "(xrEndFrame) The compositor refused the frame (error %u).", result);
        return XR_ERROR_RUNTIME_FAILURE;
    }
    return XR_SUCCESS;
}

// A small black texture in the application's context, made once per session: the copy
// stretches it over the whole plane.
GLuint BlankImageOf(Session& session) {
    // The texture is cached on the session, where 0 means none has been made yet, so later blank
    // frames reuse the same one.
    if (session.BlankImage() != 0) return session.BlankImage();
    const std::vector<uint8_t> black(size_t(kBlankImageSize) * kBlankImageSize * 4, 0);
    GLint previous = 0;
    // The application's 2D texture binding is saved here and rebound below, so making the blank
    // texture leaves that binding as the application had it.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint image = 0;
    glGenTextures(1, &image);
    glBindTexture(GL_TEXTURE_2D, image);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kBlankImageSize, kBlankImageSize);
    {
        // Default unpack state for this upload, so the application's row length or bound unpack
        // buffer cannot change how the black pixels are read.
        const PixelStoreReset unpacking(PixelStoreReset::Direction::Unpack);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kBlankImageSize, kBlankImageSize, GL_RGBA, GL_UNSIGNED_BYTE,
                        black.data());
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    session.SetBlankImage(image);
    return image;
}

}  // namespace

XrResult SubmitProjectionLayer(Session& session, const XrCompositionLayerProjection& layer, XrTime displayTime) {
    const Space* space = FindAs<Space>(layer.space);
    XrPosef spaceInStage;
    // A space that is not found, or that cannot be located at the display time, is treated as the
    // stage itself.
    if (space == nullptr || space->LocateInStage(displayTime, &spaceInStage) == 0) spaceInStage = IdentityPose();
    const auto& geometry = Headset::Get().Views();

    // Shared images are handed over from the runtime's image context, where the rendering
    // service copies them on the GPU; any copied image makes the whole frame go the copy's way.
    bool shared = true;
    // The frame is shared only when the swapchains of all views are shared; one unshared view
    // sends both views through the application's textures.
    for (uint32_t v = 0; v < kStereoViews; ++v)
        shared = shared && FindAs<Swapchain>(layer.views[v].subImage.swapchain)->Shared();
    ClientTexture textures[kStereoViews];
    TextureBounds bounds[kStereoViews];
    RenderPose poses[kStereoViews];
    bool srgb = false;
    for (uint32_t v = 0; v < kStereoViews; ++v) {
        const XrCompositionLayerProjectionView& view = layer.views[v];
        const Swapchain* swapchain = FindAs<Swapchain>(view.subImage.swapchain);
        // A shared swapchain hands over its image in the runtime's context, any other swapchain
        // its image in the application's context.
        textures[v].handle = shared ? swapchain->LastReleasedInRuntime() : swapchain->LastReleased();
        textures[v].apiType = ClientTextureApi_OpenGL;
        textures[v].topDown = 0;  // OpenGL images: the first stored row is the bottom
        const float w = float(swapchain->Info().width), h = float(swapchain->Info().height);
        const XrRect2Di& rect = view.subImage.imageRect;
        // The sub-image rectangle as fractions of the image; for example, offset 0 and width 960
        // on a 1920-wide image give 0 to 0.5.
        bounds[v] = {rect.offset.x / w, rect.offset.y / h, (rect.offset.x + rect.extent.width) / w,
                     (rect.offset.y + rect.extent.height) / h};
        // If either view's swapchain is sRGB, the whole submission is marked sRGB.
        srgb = srgb || swapchain->IsSrgb();
        // The view pose is relative to the layer's space, so it is composed with the space's stage
        // pose before the eye offset is removed.
        poses[v] = RenderPoseOf(Compose(spaceInStage, view.pose), geometry[v].eyeInHead, displayTime);
    }
    FrameSubmission submission;
    submission.colorSpace = srgb ? 1 : 0;
    submission.poseA = poses[0];
    submission.poseB = poses[1];
    for (uint32_t v = 0; v < kStereoViews; ++v) {
        // The submission holds pointers into these local arrays, so it has to be submitted while
        // they are still in scope, as both returns below do.
        submission.textures[v] = &textures[v];
        submission.bounds[v] = &bounds[v];
    }
    if (!shared) return SubmitToService(submission);
    // Shared handles name textures in the runtime's image context, so that context is made current
    // for the submission; when it cannot be, nothing is submitted.
    const RuntimeImageContext::Current current(*session.Shared()->context, session.Binding());
    if (!current.Made()) return XR_ERROR_RUNTIME_FAILURE;
    return SubmitToService(submission);
}

XrResult SubmitBlankFrame(Session& session, XrTime displayTime) {
    // The blank texture is made in the application's context, so that context has to be current on
    // this thread.
    if (!IsContextCurrent(session.Binding())) {
        LogXr(LogLevelError, "(xrEndFrame) The session's OpenGL context is not current on this thread.");
        return XR_ERROR_RUNTIME_FAILURE;
    }
    XrPosef head;
    // Without a head pose at the display time, the blank frame is rendered from the identity pose.
    if (!Headset::Get().HeadPose(displayTime, &head)) head = IdentityPose();
    ClientTexture blank;
    blank.handle = BlankImageOf(session);
    blank.apiType = ClientTextureApi_OpenGL;
    blank.topDown = 0;
    FrameSubmission submission;
    submission.poseA = submission.poseB = RenderPoseOfHead(head, displayTime);
    // Both eyes point at the same blank texture, and no bounds are set here.
    for (uint32_t v = 0; v < kStereoViews; ++v) submission.textures[v] = &blank;
    return SubmitToService(submission);
}

}  // namespace qarnix::openxr
