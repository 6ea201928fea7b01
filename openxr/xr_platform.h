// The OpenXR headers with the platform parts this runtime serves: OpenGL through Xlib/GLX or
// EGL, and timespec times. GL comes from libepoxy, as everywhere in the library.
#pragma once
#define XR_USE_PLATFORM_XLIB
#define XR_USE_PLATFORM_EGL
#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_TIMESPEC
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <time.h>

#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
