// SDL2 windows presented through an EGL window surface of the renderer's context.
#include "framework/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "framework/gl_renderer_impl.h"
#include "framework/report.h"

namespace qarnix::framework {

struct Window::Native {
    SDL_Window* window = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLDisplay display = EGL_NO_DISPLAY;
    uint64_t xWindow = 0;
};

std::unique_ptr<Window> Window::Create(Renderer& renderer, const WindowDesc& desc) {
    Renderer::Impl& state = renderer.Internals();
    if (!state.egl->WindowConfig()) {
        ReportError("The renderer was not made for windows.");
        return nullptr;
    }
    // The window must live on X11 where the context presents; an application's own choice wins.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ReportError("Couldn't create window: %s", SDL_GetError());
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    Uint32 flags = desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    native->window = SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, static_cast<int>(desc.width),
                                      static_cast<int>(desc.height), flags);
    // SDL_VERSION must fill info.version before SDL_GetWindowWMInfo. Any windowing subsystem other
    // than X11 is refused because the EGL surface is made from an X11 window id.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!native->window || !SDL_GetWindowWMInfo(native->window, &info) || info.subsystem != SDL_SYSWM_X11) {
        ReportError("Couldn't create window: %s", SDL_GetError());
        if (native->window) SDL_DestroyWindow(native->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    native->display = state.egl->Display();
    ::Window xWindow = info.info.x11.window;
    native->xWindow = xWindow;
    native->surface = eglCreatePlatformWindowSurfaceEXT(native->display, state.egl->WindowConfig(), &xWindow, nullptr);
    // Every failure after SDL_InitSubSystem calls SDL_QuitSubSystem, so the video subsystem's init
    // count stays balanced. The destructor makes the same call on the success path.
    if (native->surface == EGL_NO_SURFACE) {
        ReportError("Couldn't create window surface (error 0x%x).", eglGetError());
        SDL_DestroyWindow(native->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::unique_ptr<Window>(new Window(renderer, std::move(native), desc.width, desc.height));
}

Window::Window(Renderer& renderer, std::unique_ptr<Native> native, uint32_t width, uint32_t height)
    : renderer_(renderer), native_(std::move(native)), width_(width), height_(height) {}

// The surface is destroyed under the renderer's mutex, like every other EGL call on it. It goes
// before the SDL window it was made from.
Window::~Window() {
    {
        std::lock_guard<RendererMutex> lock(renderer_.Mutex());
        eglDestroySurface(native_->display, native_->surface);
    }
    SDL_DestroyWindow(native_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint64_t Window::NativeWindow() const { return native_->xWindow; }

void Window::Show() { SDL_ShowWindow(native_->window); }
void Window::Hide() { SDL_HideWindow(native_->window); }
bool Window::Visible() const { return (SDL_GetWindowFlags(native_->window) & SDL_WINDOW_SHOWN) != 0; }

// Returns false for an unknown render target, one without a framebuffer, or a surface that cannot
// be made current.
bool Window::Present(uint32_t renderTarget, bool verticalSync) {
    std::lock_guard<RendererMutex> lock(renderer_.Mutex());
    Renderer::Impl& state = renderer_.Internals();
    GlTexture* source = state.FindTexture(renderTarget);
    if (!source || !source->framebuffer) return false;
    if (!state.egl->MakeCurrent(native_->surface)) return false;
    // The swap interval applies to the current surface, so it is set only after MakeCurrent.
    eglSwapInterval(native_->display, verticalSync ? 1 : 0);
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    // Scales from the target's size to the size given at Create, which is never updated. For
    // example, a 1920x1080 target into a 960x540 window is halved with linear filtering.
    glBlitNamedFramebuffer(source->framebuffer, 0, 0, 0, static_cast<GLint>(source->desc.width),
                           static_cast<GLint>(source->desc.height), 0, 0, static_cast<GLint>(width_),
                           static_cast<GLint>(height_), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // When the blit reports a GL error, the swap is skipped by short-circuit evaluation. The
    // surface is still released.
    const bool ok = CheckGl("glBlitNamedFramebuffer") && eglSwapBuffers(native_->display, native_->surface);
    state.egl->MakeCurrent(EGL_NO_SURFACE);
    // The draw framebuffer bound before Present is bound again once the window surface is
    // released.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    return ok;
}

}  // namespace qarnix::framework
