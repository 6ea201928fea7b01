// The sample application, in the order an application does things: start the runtime, set up
// tracking and rendering, place the overlay, render and submit frames on a render thread with
// its own GL context, then shut down.
#include "sample_app.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "app_gl_context.h"
#include "qarnix/qarnix.h"
#include "qarnix/tracking_setup.h"
#include "room_scene.h"
#include "sample_ui.h"
#include "view_math.h"

namespace sample {

namespace {

// In millimetres, like the room and the poses.
constexpr float kNearMm = 50.0f;
constexpr float kFarMm = 20000.0f;
constexpr uint32_t kCaptureBothEyes = 2;  // screen capture source: left and right image side by side
constexpr uint32_t kCaptureToFile = 1;
constexpr float kClearColor[4] = {0.05f, 0.05f, 0.08f, 1.0f};

// One view's render target in the application's context: colour texture, depth, framebuffer.
struct ViewTarget {
    uint32_t width = 0, height = 0;
    GLuint color = 0, depth = 0, framebuffer = 0;
    qarnix::ClientTexture texture;  // what Submit is handed
};

// Makes one target per view, each sized as the runtime recommends for that view. Framebuffer
// completeness is not checked.
std::vector<ViewTarget> CreateViewTargets(qarnix::IVRRendering* rendering, uint32_t views) {
    std::vector<ViewTarget> targets(views);
    for (uint32_t view = 0; view < views; ++view) {
        ViewTarget& t = targets[view];
        rendering->GetRecommendedRenderTargetSize(view, &t.width, &t.height);
        glCreateTextures(GL_TEXTURE_2D, 1, &t.color);
        glTextureStorage2D(t.color, 1, GL_RGBA8, GLsizei(t.width), GLsizei(t.height));
        glCreateRenderbuffers(1, &t.depth);
        glNamedRenderbufferStorage(t.depth, GL_DEPTH_COMPONENT24, GLsizei(t.width), GLsizei(t.height));
        glCreateFramebuffers(1, &t.framebuffer);
        glNamedFramebufferTexture(t.framebuffer, GL_COLOR_ATTACHMENT0, t.color, 0);
        glNamedFramebufferRenderbuffer(t.framebuffer, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
        t.texture.handle = t.color;
        t.texture.apiType = qarnix::ClientTextureApi_OpenGL;
    }
    return targets;
}

void DestroyViewTargets(std::vector<ViewTarget>& targets) {
    for (ViewTarget& t : targets) {
        glDeleteFramebuffers(1, &t.framebuffer);
        glDeleteRenderbuffers(1, &t.depth);
        glDeleteTextures(1, &t.color);
    }
    targets.clear();
}

// A headset tracked by orientation alone reports no position: it stands at eye height in the
// middle of the room.
qarnix::Pose WithEyeHeight(qarnix::Pose pose) {
    // Only a position that is exactly zero in all three axes is treated as no position.
    if (pose.position[0] == 0.0f && pose.position[1] == 0.0f && pose.position[2] == 0.0f)
        pose.position[1] = kRoomEyeHeightMm;
    return pose;
}

// What the frame was rendered with, in tracking space, for the runtime's late correction of
// the head rotation and for placing overlays in the frame.
qarnix::RenderPose ToRenderPose(const qarnix::Pose& pose) {
    const qarnix::Matrix44 head = PoseMatrix(pose);
    qarnix::RenderPose renderPose;
    for (int i = 0; i < 4; ++i) renderPose.orientation[i] = pose.orientation[i];
    // Flattened row by row: index i is row i / 4, column i % 4, so index 7 is m[1][3].
    for (int i = 0; i < 16; ++i) renderPose.transform[i] = head.m[i / 4][i % 4];
    renderPose.timestamp = double(pose.timestamp);
    return renderPose;
}

TextImage InfoPanel() {
    // Font scale 3, with a background alpha of 220 so the panel is partly transparent.
    return RenderText("QARNIX SAMPLE\nroom 6 x 6 m, grid every 0.5 m\nlook around", 3, Rgba(235, 240, 255),
                      Rgba(20, 30, 60, 220));
}

// Holds the options by reference, so they must outlive Run; RunSampleApp joins the thread before
// its options go away.
class RenderThread {
public:
    explicit RenderThread(const SampleAppOptions& options) : options_(options) {}

    // Runs on its own thread, with its own context: all rendering calls happen here.
    void Run() {
        // Created on this thread so it is current here; it is destroyed when Run returns, after
        // the targets and the scene have been deleted.
        AppGlContext gl;
        RoomScene scene;
        if (!gl.Current() || !scene.Create()) {
            std::printf("sample: could not set up OpenGL on the render thread\n");
            return;
        }
        qarnix::IVRRendering* rendering = qarnix::VRRendering();
        qarnix::RenderParameters parameters{};
        rendering->GetRenderParameters(&parameters);
        // Two eyes times the planes per eye: two planes per eye gives four targets and four
        // submitted textures.
        std::vector<ViewTarget> targets = CreateViewTargets(rendering, 2 * parameters.projectionPlanesPerEye);
        glCreateQueries(GL_TIMESTAMP, 1, &gpuDone_);
        qarnix::DisplaySpecs specs{};
        rendering->GetDisplaySpecs(&specs);
        // Integer division: 90 Hz gives 11 ms, and a refresh rate of 0 gives no prediction.
        const uint32_t predictionMs = specs.refreshRate ? 1000 / specs.refreshRate : 0;  // one frame ahead

        for (int frame = 1; frame <= options_.frames; ++frame) {
            // Requested before the frame is rendered, so the capture applies from this frame on.
            if (frame == options_.screenCaptureFrame) RequestCapture(rendering);
            // Only a failed Submit ends the loop; a failed Present just goes uncounted.
            if (!RenderFrame(scene, targets, predictionMs)) break;
            if (options_.afterPresent) options_.afterPresent(frame);
        }
        glDeleteQueries(1, &gpuDone_);
        DestroyViewTargets(targets);
        scene.Destroy();
    }

    int FramesPresented() const { return framesPresented_; }
    bool Failed() const { return failed_; }
    bool PanelPlaced() const { return panelPlaced_; }

private:
    bool RenderFrame(const RoomScene& scene, std::vector<ViewTarget>& targets, uint32_t predictionMs) {
        qarnix::IVRRendering* rendering = qarnix::VRRendering();
        qarnix::IVRPerformanceProfiling* profiling = qarnix::VRPerformanceProfiling();
        profiling->BeginFrame();

        qarnix::Pose pose;
        // The returned error is ignored; the pose is used as it was filled in.
        qarnix::VRTracking()->GetHmdPose(&pose, predictionMs, false);
        pose = WithEyeHeight(pose);
        // The information panel goes where the user looks when the first frame is drawn.
        if (!panelTried_) {
            panelTried_ = true;
            panelPlaced_ = PlaceInfoPanel(InfoPanel(), pose);
        }
        const qarnix::Matrix44 trackingToHead = InverseRigid(PoseMatrix(pose));
        qarnix::FrameSubmission submission;
        for (uint32_t view = 0; view < targets.size(); ++view) {
            const ViewTarget& t = targets[view];
            const qarnix::Matrix44 projection =
                rendering->GetProjectionMatrix(view, kNearMm, kFarMm, qarnix::MatrixConvention_OpenGLRightHanded);
            // Combines head-to-eye for this view with tracking-to-head from above, then applies
            // MirrorZ; projection is multiplied on when drawing.
            const qarnix::Matrix44 roomToEye =
                MirrorZ(Multiply(rendering->GetHeadToEyeTransform(view), trackingToHead));
            glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
            glViewport(0, 0, GLsizei(t.width), GLsizei(t.height));
            glClearBufferfv(GL_COLOR, 0, kClearColor);
            glClear(GL_DEPTH_BUFFER_BIT);
            scene.Draw(Multiply(projection, roomToEye));
            // The submission holds pointers into targets, which is not resized while frames are
            // rendered.
            submission.textures[view] = &t.texture;
        }
        // Restores the default framebuffer before the runtime copies the textures at Submit.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        profiling->RecordTimestamp(kCpuCompleteMarker);
        RecordGpuCompletion(profiling);

        // The head pose the frame was rendered with, which the runtime uses for late correction.
        submission.poseA = ToRenderPose(pose);
        if (rendering->Submit(submission) != qarnix::VRRenderingError_None) {
            std::printf("sample: Submit failed\n");
            failed_ = true;
            return false;
        }
        if (rendering->Present() == qarnix::VRRenderingError_None) ++framesPresented_;
        profiling->EndFrame();
        return true;
    }

    // The GPU's clock when the frame's drawing finished (marker 7 of the profile).
    void RecordGpuCompletion(qarnix::IVRPerformanceProfiling* profiling) {
        glQueryCounter(gpuDone_, GL_TIMESTAMP);
        GLuint64 gpuNs = 0;
        // GL_QUERY_RESULT makes the CPU wait until the GPU reaches the counter, so every frame
        // waits here for its drawing to finish.
        glGetQueryObjectui64v(gpuDone_, GL_QUERY_RESULT, &gpuNs);
        profiling->SetTimestamp(kGpuCompleteMarker, gpuNs);
    }

    void RequestCapture(qarnix::IVRRendering* rendering) {
        // Both eyes side by side, written to a file at the prefix given in the options.
        rendering->SetScreenCaptureMode(kCaptureBothEyes, kCaptureToFile);
        if (rendering->SetScreenCapturePath(options_.screenCapturePrefix.c_str()) == qarnix::VRRenderingError_None)
            rendering->RequestScreenCapture();
    }

    static constexpr int32_t kCpuCompleteMarker = 3;
    static constexpr uint32_t kGpuCompleteMarker = 7;

    const SampleAppOptions& options_;
    GLuint gpuDone_ = 0;
    int framesPresented_ = 0;
    bool failed_ = false;
    bool panelTried_ = false;
    bool panelPlaced_ = false;
};

// The settings file is loaded after VR_Init and before tracking and rendering start, so its values
// are in place for them.
bool StartRuntime(const SampleAppOptions& options) {
    const qarnix::EVRInitError error = qarnix::VR_Init();
    if (error != qarnix::VRInitError_None) {
        char text[256];
        qarnix::GetInitErrorString(error, text, sizeof text);
        std::printf("sample: VR_Init: %s\n", text);
        return false;
    }
    if (!options.settingsFile.empty() &&
        qarnix::LoadSettingsFromFile(qarnix::VRSettings(), options.settingsFile.c_str()) != qarnix::VRSettingsError_None) {
        std::printf("sample: could not load the settings file %s\n", options.settingsFile.c_str());
        return false;
    }
    return true;
}

bool StartTrackingAndRendering(const SampleAppOptions& options) {
    // An empty markers path is passed as nullptr.
    const char* markers = options.markersFile.empty() ? nullptr : options.markersFile.c_str();
    if (const qarnix::EVRTrackingError error = qarnix::InitHmdTracking(markers, false);
        error != qarnix::VRTrackingError_None) {
        std::printf("sample: InitHmdTracking: %d\n", int(error));
        return false;
    }
    // Asking early also lets a fused headset align its inertial heading with the optical one
    // while rendering starts.
    qarnix::Pose pose;
    const bool tracked = qarnix::VRTracking()->GetHmdPose(&pose, 0, false) == qarnix::VRTrackingError_None;
    std::printf("sample: the headset is %s\n", tracked ? "tracked" : "not tracked yet");
    // Rendering is initialised only after tracking has succeeded.
    if (const uint32_t error = qarnix::VRRendering()->Init(0); error != qarnix::VRRenderingError_None) {
        std::printf("sample: rendering Init: %u\n", error);
        return false;
    }
    return true;
}

// The hand controller, a rigid body of the optical system with its own markers file.
bool AddController(const SampleAppOptions& options, uint32_t* rigidId) {
    // No controller file means no controller, so hardwareModelLoaded ends up false without any
    // message.
    if (options.controllerMarkersFile.empty()) return false;
    if (!qarnix::AddPhaseSpaceRigidBodyFromConfigFile(options.controllerMarkersFile.c_str(), *rigidId, false)) {
        std::printf("sample: could not add the controller from %s\n", options.controllerMarkersFile.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool RunSampleApp(const SampleAppOptions& options, SampleAppResult* result) {
    // Short-circuits: tracking is not started when the runtime failed, and VR_Shutdown below still
    // runs.
    bool ok = StartRuntime(options) && StartTrackingAndRendering(options);
    if (ok) {
        uint32_t controller = 0;
        // ShowControllerModel is called only when AddController succeeded.
        result->hardwareModelLoaded = AddController(options, &controller) && ShowControllerModel(controller);
        if (options.profile) qarnix::VRPerformanceProfiling()->ToggleProfiling();

        RenderThread renderer(options);
        // Joined at once: the calling thread blocks while every GL call happens on the render
        // thread.
        std::thread thread(&RenderThread::Run, &renderer);
        thread.join();
        result->framesPresented = renderer.FramesPresented();
        result->overlayPlaced = renderer.PanelPlaced();
        // Success needs no failed Submit and at least one presented frame.
        ok = !renderer.Failed() && renderer.FramesPresented() > 0;

        // Written only after the render thread has finished.
        if (options.profile) qarnix::VRPerformanceProfiling()->WriteProfile();
    }
    // Runs on every path, including when VR_Init failed.
    qarnix::VR_Shutdown();
    return ok;
}

}  // namespace sample
