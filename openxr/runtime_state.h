// The process-wide state of the runtime: the one instance an application may hold at a time.
#pragma once
#include <memory>

#include "openxr/instance.h"

namespace qarnix::openxr {

std::unique_ptr<Instance>& CurrentInstance();

// The instance behind a handle, or null (a destroyed, foreign or wrong-kind handle).
Instance* FindInstance(XrInstance handle);

}  // namespace qarnix::openxr
