// The boundary of every OpenXR entry point: the runtime lock is held, and no exception leaves;
// an allocation failure becomes XR_ERROR_OUT_OF_MEMORY, anything else XR_ERROR_RUNTIME_FAILURE.
#pragma once
#include <new>

#include <openxr/openxr.h>

#include "openxr/runtime_lock.h"
#include "openxr/xr_log.h"

namespace qarnix::openxr {

template <typename Body>
XrResult Guarded(const char* function, Body&& body) noexcept {
    try {
        RuntimeLockHold hold;
        return body();
    } catch (const std::bad_alloc&) {
        return XR_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        LogXr(LogLevelError, "(%s) Internal error.", function);
        return XR_ERROR_RUNTIME_FAILURE;
    }
}

}  // namespace qarnix::openxr
