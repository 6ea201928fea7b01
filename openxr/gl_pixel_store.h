// The application's pixel transfer state, set aside while the runtime reads or writes texels in
// its context: the buffer bindings and row layout go back as the application left them.
#pragma once
#include "openxr/xr_platform.h"

namespace qarnix::openxr {

class PixelStoreReset {
public:
    enum class Direction { Pack, Unpack };
    // Tightly packed rows into (or from) client memory for the scope.
    explicit PixelStoreReset(Direction direction);
    ~PixelStoreReset();
    PixelStoreReset(const PixelStoreReset&) = delete;
    PixelStoreReset& operator=(const PixelStoreReset&) = delete;

private:
    static constexpr int kStates = 4;
    bool pack_;
    GLint buffer_ = 0;
    GLint values_[kStates] = {};
};

}  // namespace qarnix::openxr
