// The smallest Qarnix application: an orange image for the left eye and a teal one for the
// right, submitted and presented for a few frames.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>

#include <qarnix/qarnix.h>

namespace {
constexpr int kFrames = 5;
constexpr float kEyeColors[2][4] = {{1.0f, 0.5f, 0.1f, 1.0f}, {0.1f, 0.7f, 0.7f, 1.0f}};
}  // namespace

int main() {
    if (qarnix::VR_Init() != qarnix::VRInitError_None) {
        std::puts("VR_Init failed (is QARNIX_SDK set?)");
        return 1;
    }
    qarnix::IVRRendering* rendering = qarnix::VRRendering();
    if (rendering->Init(0) != qarnix::VRRenderingError_None) {
        std::puts("rendering could not start");
        qarnix::VR_Shutdown();
        return 1;
    }

    // The application's own OpenGL context: EGL without a window. Submit copies the textures
    // from the context current on the calling thread.
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    eglInitialize(display, nullptr, nullptr);
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);

    // One texture per view (view v shows eye v % 2), filled with its eye's colour.
    qarnix::RenderParameters parameters{};
    rendering->GetRenderParameters(&parameters);
    const uint32_t views = 2 * parameters.projectionPlanesPerEye;
    GLuint textures[qarnix::kFrameViews] = {};
    qarnix::ClientTexture clients[qarnix::kFrameViews];
    qarnix::FrameSubmission submission;
    for (uint32_t view = 0; view < views; ++view) {
        uint32_t width = 0, height = 0;
        rendering->GetRecommendedRenderTargetSize(view, &width, &height);
        glCreateTextures(GL_TEXTURE_2D, 1, &textures[view]);
        glTextureStorage2D(textures[view], 1, GL_RGBA8, GLsizei(width), GLsizei(height));
        glClearTexImage(textures[view], 0, GL_RGBA, GL_FLOAT, kEyeColors[view % 2]);
        clients[view].handle = textures[view];
        clients[view].apiType = qarnix::ClientTextureApi_OpenGL;
        submission.textures[view] = &clients[view];
    }

    int presented = 0;
    for (int frame = 0; frame < kFrames; ++frame)
        if (rendering->Submit(submission) == qarnix::VRRenderingError_None &&
            rendering->Present() == qarnix::VRRenderingError_None)
            ++presented;
    std::printf("presented %d of %d frames\n", presented, kFrames);

    glDeleteTextures(GLsizei(views), textures);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    qarnix::VR_Shutdown();
    return presented == kFrames ? 0 : 1;
}
