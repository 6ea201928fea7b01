// The runtime's handles: every object an application holds a handle to registers itself, and
// every entry point looks its handles up here, so that a stale, foreign or wrong-kind handle is
// answered with XR_ERROR_HANDLE_INVALID instead of being followed.
#pragma once
#include <cstdint>

#include <openxr/openxr.h>

namespace qarnix::openxr {

enum class HandleKind : uint32_t { Instance, Session, Space, Swapchain, ActionSet, Action };

class HandleObject {
public:
    explicit HandleObject(HandleKind kind);
    virtual ~HandleObject();
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;
    HandleKind Kind() const { return kind_; }
    uint64_t Raw() const { return reinterpret_cast<uint64_t>(this); }

private:
    HandleKind kind_;
};

// Lines of the runtime trace for the application's create and destroy calls (runtime_trace.h);
// objects destroyed with their parent are not the application's calls and are not traced.
void TraceCreated(HandleKind kind);
void TraceDestroyed(HandleKind kind);

// The live object behind `raw` when it is of `kind`, else null.
HandleObject* FindHandle(uint64_t raw, HandleKind kind);

template <typename T, typename Handle>
T* FindAs(Handle handle) {
    return static_cast<T*>(FindHandle(reinterpret_cast<uint64_t>(handle), T::kHandleKind));
}

template <typename Handle>
Handle ToHandle(const HandleObject* object) {
    return reinterpret_cast<Handle>(object->Raw());
}

}  // namespace qarnix::openxr
