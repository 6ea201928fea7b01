// Instance: creation record and owned objects.
#include "openxr/instance.h"

#include <utility>

#include "openxr/action.h"
#include "openxr/session.h"
#include "openxr/space.h"
#include "openxr/swapchain.h"

namespace qarnix::openxr {

Instance::Instance(std::string applicationName, std::set<std::string> extensions)
    : HandleObject(kHandleKind), applicationName_(std::move(applicationName)), extensions_(std::move(extensions)) {}

// The session is destroyed before any member goes, so it is gone before the action sets.
Instance::~Instance() { DestroySession(); }

// Assigning replaces and destroys any session the instance already held.
void Instance::AdoptSession(std::unique_ptr<Session> session) { session_ = std::move(session); }

void Instance::DestroySession() { session_.reset(); }

}  // namespace qarnix::openxr
