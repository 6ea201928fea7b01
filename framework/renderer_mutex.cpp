// Recursive renderer lock that binds the GL context to its outermost holder.
#include "framework/renderer_mutex.h"

#include "framework/egl_context.h"

namespace qarnix::framework {

void RendererMutex::lock() {
    mutex_.lock();
    if (depth_++ == 0) context_.MakeCurrent();
}

bool RendererMutex::try_lock() {
    if (!mutex_.try_lock()) return false;
    if (depth_++ == 0) context_.MakeCurrent();
    return true;
}

void RendererMutex::unlock() {
    if (--depth_ == 0) context_.Release();
    mutex_.unlock();
}

}  // namespace qarnix::framework
