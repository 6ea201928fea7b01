// The schedule of a beam-racing frame: the surface is drawn in ChunkNum chunks of SliceNum
// horizontal bands each, every band with the head pose predicted to the moment the scan-out
// reaches it; and which display paces the two display threads.
#pragma once

#include <cstdint>
#include <vector>

namespace qarnix {

struct ScanBand {
    uint32_t chunk = 0;
    uint32_t slice = 0;
    uint32_t predictionMs = 0;  // P / ((ChunkNum − chunk)·SliceNum − slice), truncated
    uint32_t firstRow = 0;      // rows [firstRow, endRow) of the surface
    uint32_t endRow = 0;
};

// The bands of one frame in drawing order; false (and no bands) when SliceNum or ChunkNum is 0,
// which would leave nothing to draw and divide by zero.
bool MakeScanBands(uint32_t sliceNum, uint32_t chunkNum, uint32_t surfaceHeight, double periodMs,
                   std::vector<ScanBand>* bands);

// Display 0 or 1 whose notifications pace both threads, from how often each display's latest
// vertical blank was the later one while sampling: the right display when the left one was
// later more often, else (ties included) the left.
uint32_t ChooseSynchronizer(uint32_t leftLater, uint32_t rightLater);

}  // namespace qarnix
