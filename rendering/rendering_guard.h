// The boundary of the rendering service's public operations: no exception leaves them.
#pragma once

#include <exception>

#include "rendering/rendering_texts.h"
#include "core/log.h"

namespace qarnix {

template <typename Body, typename Result = decltype(std::declval<Body>()())>
Result Guarded(const char* category, const char* operation, Body&& body, Result failure = Result{}) {
    try {
        return body();
    } catch (const std::exception& e) {
        SdkLog(category, LogLevel_Error, kMsgUnexpected, operation, e.what());
    } catch (...) {
        SdkLog(category, LogLevel_Error, kMsgUnexpected, operation, "unknown exception");
    }
    return failure;
}

}  // namespace qarnix
