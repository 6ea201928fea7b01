// Renderer creation, destruction, the application mutex and command submission.
#include <epoxy/gl.h>

#include "framework/gl_renderer_impl.h"
#include "framework/report.h"

namespace qarnix::framework {

// Creates the renderer by making its EGL context and the application mutex built on it, then
// checks the OpenGL version and sets up shared state under that mutex; the destructor deletes
// every GL object still registered while holding the mutex and tears down the mutex and context
// afterwards. CheckGl turns pending GL errors into one report, and Flush and Finish take the mutex
// around their single call.
bool CheckGl(const char* call) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return true;
    ReportError("%s [GLERROR=%X]", call, error);
    // Drains any further error flags so that a later check does not report errors left over from
    // this call.
    while (glGetError() != GL_NO_ERROR) {
    }
    return false;
}

std::unique_ptr<Renderer> Renderer::Create(const RendererOptions& options) {
    auto impl = std::make_unique<Impl>();
    impl->egl = EglContext::Create(options.presentToWindows);
    if (!impl->egl) return nullptr;
    impl->mutex = std::make_unique<RendererMutex>(*impl->egl);
    std::unique_ptr<Renderer> renderer(new Renderer(std::move(impl)));
    std::lock_guard<RendererMutex> lock(renderer->Mutex());
    // epoxy reports the version times ten: 4.3 reads 43 and is printed as 4.3.
    if (epoxy_gl_version() < 45) {
        ReportError("OpenGL 4.5 is required; the driver offers %d.%d.", epoxy_gl_version() / 10,
                    epoxy_gl_version() % 10);
        return nullptr;
    }
    Impl& state = renderer->Internals();
    glCreateVertexArrays(1, &state.emptyVertexArray);
    // Render targets of an sRGB format encode on writing, as their sampling decodes.
    glEnable(GL_FRAMEBUFFER_SRGB);
    return CheckGl("Renderer set-up") ? std::move(renderer) : nullptr;
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Renderer::~Renderer() {
    {
        std::lock_guard<RendererMutex> lock(Mutex());
        Impl& s = *impl_;
        for (auto& [id, buffer] : s.buffers) glDeleteBuffers(1, &buffer.name);
        for (auto& [id, texture] : s.textures) {
            glDeleteFramebuffers(1, &texture.framebuffer);
            glDeleteRenderbuffers(1, &texture.depthBuffer);
            glDeleteTextures(1, &texture.name);
        }
        for (auto& [id, sampler] : s.samplers) glDeleteSamplers(1, &sampler);
        for (auto& [id, shader] : s.shaders) glDeleteProgram(shader.program);
        for (auto& [key, vao] : s.vertexArrays) glDeleteVertexArrays(1, &vao);
        glDeleteVertexArrays(1, &s.emptyVertexArray);
        for (auto& [name, set] : s.timestamps) glDeleteQueries(TimestampQueries::kDepth, set.queries);
        // Fences are also looked up by threads that hold only fenceMutex, so the map is cleared
        // under it.
        std::lock_guard<std::mutex> fences(s.fenceMutex);
        s.fences.clear();
    }
    // The mutex was built from the EGL context, so it is destroyed before the context.
    impl_->mutex.reset();
    impl_->egl.reset();
}

RendererMutex& Renderer::Mutex() { return *impl_->mutex; }

void* Renderer::NativeDisplay() const { return impl_->egl ? impl_->egl->Display() : nullptr; }

void Renderer::Flush() {
    std::lock_guard<RendererMutex> lock(Mutex());
    glFlush();
}

void Renderer::Finish() {
    std::lock_guard<RendererMutex> lock(Mutex());
    glFinish();
}

}  // namespace qarnix::framework
