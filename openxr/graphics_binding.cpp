// Finding the graphics binding of a session and checking its context.
#include "openxr/graphics_binding.h"

namespace qarnix::openxr {

// Walks the next chain in order and takes the first binding whose extension is enabled; a binding
// for a disabled extension is skipped. A binding with an empty display or context ends the search
// with an error, even if a usable binding follows it.
XrResult FindGraphicsBinding(const void* next, bool openGlEnabled, bool eglEnabled, GraphicsBinding* out) {
    for (auto* header = static_cast<const XrBaseInStructure*>(next); header != nullptr; header = header->next) {
        if (header->type == XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR && openGlEnabled) {
            const auto* xlib = reinterpret_cast<const XrGraphicsBindingOpenGLXlibKHR*>(header);
            if (xlib->xDisplay == nullptr || xlib->glxContext == nullptr) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
            out->api = GraphicsApi::Xlib;
            out->xDisplay = xlib->xDisplay;
            out->glxContext = xlib->glxContext;
            out->glxDrawable = xlib->glxDrawable;
            return XR_SUCCESS;
        }
        if (header->type == XR_TYPE_GRAPHICS_BINDING_EGL_MNDX && eglEnabled) {
            const auto* egl = reinterpret_cast<const XrGraphicsBindingEGLMNDX*>(header);
            if (egl->display == EGL_NO_DISPLAY || egl->context == EGL_NO_CONTEXT) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
            out->api = GraphicsApi::Egl;
            out->eglDisplay = egl->display;
            out->eglContext = egl->context;
            return XR_SUCCESS;
        }
    }
    return XR_ERROR_GRAPHICS_DEVICE_INVALID;
}

bool IsContextCurrent(const GraphicsBinding& binding) {
    // An Xlib binding is compared with GLX's current context, an EGL binding with EGL's.
    if (binding.api == GraphicsApi::Xlib) return glXGetCurrentContext() == binding.glxContext;
    return eglGetCurrentContext() == binding.eglContext;
}

ApplicationContextAside::ApplicationContextAside(const GraphicsBinding& binding)
    : binding_(binding), glx_(binding.api == GraphicsApi::Xlib && IsContextCurrent(binding)) {
    // Releasing with None and a null context leaves the thread with no GLX context, so the
    // runtime's EGL context can be made current.
    if (glx_) glXMakeCurrent(binding_.xDisplay, None, nullptr);
}

ApplicationContextAside::~ApplicationContextAside() {
    if (glx_) glXMakeCurrent(binding_.xDisplay, binding_.glxDrawable, binding_.glxContext);
}

}  // namespace qarnix::openxr
