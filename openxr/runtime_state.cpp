// The current instance.
#include "openxr/runtime_state.h"

namespace qarnix::openxr {

std::unique_ptr<Instance>& CurrentInstance() {
    // This function-local static is built on first call and lives until the process exits; an
    // empty pointer means no instance.
    static std::unique_ptr<Instance> instance;
    return instance;
}

Instance* FindInstance(XrInstance handle) { return FindAs<Instance>(handle); }

}  // namespace qarnix::openxr
