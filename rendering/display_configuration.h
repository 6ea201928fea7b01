// DisplayConfiguration: the headset's displays as the rendering service sets them up.
#pragma once

#include <cstdint>

namespace qarnix {

struct DisplayConfiguration {
    uint32_t displayWidth = 0;
    uint32_t displayHeight = 0;
    uint32_t refreshRateHz = 0;
    // Display identifiers; either left and right, or single surface, are non-zero. In direct
    // mode they name displays of the display driver; in extended mode desktop displays
    // (vr_extended_configuration.h).
    uint32_t leftDisplayId = 0;
    uint32_t rightDisplayId = 0;
    uint32_t singleSurfaceDisplayId = 0;

    // Display index k (0 left, 1 right, 2 single surface) refers to identifier k.
    uint32_t Identifier(uint32_t index) const {
        switch (index) {
            case 0: return leftDisplayId;
            case 1: return rightDisplayId;
            case 2: return singleSurfaceDisplayId;
            default: return 0;
        }
    }
};

inline constexpr uint32_t kDisplayIndexLeft = 0;
inline constexpr uint32_t kDisplayIndexRight = 1;
inline constexpr uint32_t kDisplayIndexSingleSurface = 2;
inline constexpr uint32_t kDisplayIndexCount = 3;

// Display modes.
inline constexpr uint32_t kDisplayModeExtended = 1;
inline constexpr uint32_t kDisplayModeDirect = 2;

}  // namespace qarnix
