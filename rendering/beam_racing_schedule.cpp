// Bands and synchronizer of beam racing.
#include "rendering/beam_racing_schedule.h"

#include <cmath>

namespace qarnix {

bool MakeScanBands(uint32_t sliceNum, uint32_t chunkNum, uint32_t surfaceHeight, double periodMs,
                   std::vector<ScanBand>* bands) {
    bands->clear();
    if (sliceNum == 0 || chunkNum == 0) return false;
    const uint64_t total = static_cast<uint64_t>(sliceNum) * chunkNum;
    for (uint32_t c = 0; c < chunkNum; ++c) {
        for (uint32_t s = 0; s < sliceNum; ++s) {
            const uint64_t band = static_cast<uint64_t>(c) * sliceNum + s;
            ScanBand b;
            b.chunk = c;
            b.slice = s;
            // The bands still to come before the scan-out passes this one, the last one included.
            const uint64_t remaining = total - band;
            b.predictionMs = static_cast<uint32_t>(std::trunc(periodMs / static_cast<double>(remaining)));
            b.firstRow = static_cast<uint32_t>(band * surfaceHeight / total);
            b.endRow = static_cast<uint32_t>((band + 1) * surfaceHeight / total);
            bands->push_back(b);
        }
    }
    return true;
}

uint32_t ChooseSynchronizer(uint32_t leftLater, uint32_t rightLater) { return leftLater > rightLater ? 1u : 0u; }

}  // namespace qarnix
