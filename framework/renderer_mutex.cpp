// Recursive renderer lock over a fair mutex that binds the GL context to its outermost holder.
#include "framework/renderer_mutex.h"

#include "framework/egl_context.h"

namespace qarnix::framework {

RendererMutex::RendererMutex(EglContext& context) : previous_(std::make_unique<EglBinding>()), context_(context) {}

RendererMutex::~RendererMutex() = default;

void RendererMutex::lock() {
    if (HeldByCaller()) {
        ++depth_;
        return;
    }
    queue_.lock();
    Enter();
}

bool RendererMutex::try_lock() {
    if (HeldByCaller()) {
        ++depth_;
        return true;
    }
    if (!queue_.try_lock()) return false;
    Enter();
    return true;
}

void RendererMutex::Enter() {
    owner_.store(std::this_thread::get_id());
    depth_ = 1;
    *previous_ = EglContext::CurrentBinding();
    context_.MakeCurrent();
}

void RendererMutex::unlock() {
    if (--depth_ != 0) return;
    // The context leaves this thread before the next holder may bind it.
    context_.Release(*previous_);
    owner_.store(std::thread::id());
    queue_.unlock();
}

}  // namespace qarnix::framework
