// Recursive renderer lock that binds the GL context to its outermost holder.
#include "framework/renderer_mutex.h"

#include "framework/egl_context.h"

namespace qarnix::framework {

RendererMutex::RendererMutex(EglContext& context) : previous_(std::make_unique<EglBinding>()), context_(context) {}

RendererMutex::~RendererMutex() = default;

void RendererMutex::lock() {
    mutex_.lock();
    Enter();
}

bool RendererMutex::try_lock() {
    if (!mutex_.try_lock()) return false;
    Enter();
    return true;
}

void RendererMutex::Enter() {
    if (depth_++ != 0) return;
    *previous_ = EglContext::CurrentBinding();
    context_.MakeCurrent();
}

void RendererMutex::unlock() {
    if (--depth_ == 0) context_.Release(*previous_);
    mutex_.unlock();
}

}  // namespace qarnix::framework
