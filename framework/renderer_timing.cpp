// GPU timestamp queries kept by name.
#include "framework/gl_renderer_impl.h"

namespace qarnix::framework {
namespace {
constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;  // GL timestamps count nanoseconds
}

// Each call bumps the shared frame counter under the renderer mutex and returns the new value, so
// two threads never receive the same frame number.
uint64_t Renderer::BeginTimingFrame() {
    std::lock_guard<RendererMutex> lock(Mutex());
    return ++impl_->timingFrame;
}

// Each name owns a ring of kDepth timestamp queries, created on the name's first use (a zero first
// id means none exist yet). Each call writes the next slot and marks it latest, so older results
// can still be read while newer ones are in flight.
bool Renderer::RecordTimestamp(const char* name) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (!name) return false;
    TimestampQueries& set = impl_->timestamps[name];
    if (set.queries[0] == 0) glCreateQueries(GL_TIMESTAMP, TimestampQueries::kDepth, set.queries);
    glQueryCounter(set.queries[set.next], GL_TIMESTAMP);
    set.latest = static_cast<int>(set.next);
    set.next = (set.next + 1) % TimestampQueries::kDepth;
    return CheckGl("glQueryCounter");
}

// Only the most recent query of the name is read. With wait false, it returns false until the GPU
// has the result; with wait true, the GL_QUERY_RESULT read blocks until then.
bool Renderer::GetTimestamp(const char* name, uint64_t* ticks, bool wait) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (!name || !ticks) return false;
    auto it = impl_->timestamps.find(name);
    if (it == impl_->timestamps.end() || it->second.latest < 0) return false;
    const GLuint query = it->second.queries[it->second.latest];
    if (!wait) {
        GLuint available = GL_FALSE;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) return false;
    }
    GLuint64 value = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &value);
    *ticks = value;
    return CheckGl("glGetQueryObjectui64v");
}

uint64_t Renderer::GpuTimestampNow() {
    std::lock_guard<RendererMutex> lock(Mutex());
    GLint64 now = 0;
    glGetInteger64v(GL_TIMESTAMP, &now);
    return static_cast<uint64_t>(now);
}

uint64_t Renderer::GpuFrequency() const { return kNanosecondsPerSecond; }

}  // namespace qarnix::framework
