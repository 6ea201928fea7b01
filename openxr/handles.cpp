// The registry of live handles (guarded by the runtime lock, like every object it names).
#include "openxr/handles.h"

#include <unordered_map>

#include "openxr/runtime_trace.h"

namespace qarnix::openxr {

namespace {
// A function-local static, so the map is built on first use whatever the order in which static
// objects are initialized.
std::unordered_map<uint64_t, HandleKind>& Registry() {
    static std::unordered_map<uint64_t, HandleKind> registry;
    return registry;
}

const char* KindName(HandleKind kind) {
    switch (kind) {
    case HandleKind::Instance: return "Instance";
    case HandleKind::Session: return "Session";
    case HandleKind::Space: return "Space";
    case HandleKind::Swapchain: return "Swapchain";
    case HandleKind::ActionSet: return "ActionSet";
    case HandleKind::Action: return "Action";
    }
    return "?";
}

}  // namespace

// The object's own address is its handle value, so live objects never share a key; registering in
// the base constructor makes the object findable before the derived constructor has finished.
HandleObject::HandleObject(HandleKind kind) : kind_(kind) { Registry()[Raw()] = kind; }

HandleObject::~HandleObject() { Registry().erase(Raw()); }

void TraceCreated(HandleKind kind) { RuntimeTrace::Get().Line("create %s", KindName(kind)); }

void TraceDestroyed(HandleKind kind) { RuntimeTrace::Get().Line("destroy %s", KindName(kind)); }

HandleObject* FindHandle(uint64_t raw, HandleKind kind) {
    const auto it = Registry().find(raw);
    if (it == Registry().end() || it->second != kind) return nullptr;
    // Only an address found in the registry with the matching kind is cast back to an object; any
    // other value gives null.
    return reinterpret_cast<HandleObject*>(raw);
}

}  // namespace qarnix::openxr
