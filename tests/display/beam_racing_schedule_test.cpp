// Beam-racing bands, their predictions, and the synchronizer choice.
#include <gtest/gtest.h>

#include "rendering/beam_racing_schedule.h"

namespace qarnix {
namespace {

TEST(BeamRacingSchedule, EightBandsOfA2240RowSurface) {
    std::vector<ScanBand> bands;
    // Four slices times two chunks gives eight bands over 2240 rows, 280 rows each. Band i belongs
    // to chunk i / 4 and slice i % 4.
    ASSERT_TRUE(MakeScanBands(4, 2, 2240, 16.0, &bands));
    ASSERT_EQ(bands.size(), 8u);
    // For example, band 3 gets 16 / 5 = 3.2, which truncates to 3.
    const uint32_t predictions[] = {2, 2, 2, 3, 4, 5, 8, 16};  // 16 / (8 − band), truncated
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(bands[i].firstRow, 280 * i);
        EXPECT_EQ(bands[i].endRow, 280 * (i + 1));
        EXPECT_EQ(bands[i].chunk, i / 4);
        EXPECT_EQ(bands[i].slice, i % 4);
        EXPECT_EQ(bands[i].predictionMs, predictions[i]) << i;
    }
}

TEST(BeamRacingSchedule, BandsCoverEverySurfaceRowOnceAndZeroCountsAreRefused) {
    struct Case {
        uint32_t slices, chunks, height;
        bool ok;
    };
    // The heights include values that do not divide evenly: 10 rows over 3 bands, and 2560 rows
    // over 15.
    for (const Case& c : {Case{3, 1, 10, true}, Case{1, 1, 7, true}, Case{5, 3, 2560, true}, Case{0, 2, 100, false},
                          Case{4, 0, 100, false}}) {
        // The vector starts non-empty so that a refused call is seen to clear it.
        std::vector<ScanBand> bands{ScanBand{}};
        EXPECT_EQ(MakeScanBands(c.slices, c.chunks, c.height, 11.1, &bands), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(bands.empty());
            continue;
        }
        ASSERT_EQ(bands.size(), c.slices * c.chunks);
        EXPECT_EQ(bands.front().firstRow, 0u);
        EXPECT_EQ(bands.back().endRow, c.height);
        // The bands are contiguous and gap-free: each one starts exactly where the previous one
        // ended.
        for (size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].firstRow, bands[i - 1].endRow);
    }
}

TEST(BeamRacingSchedule, TheRightDisplaySynchronizesOnlyWhenTheLeftWasLaterMoreOften) {
    struct Case {
        uint32_t left, right, synchronizer;
    };
    // The result is 1 only when left is greater than right; ties, including 0 and 0, give 0.
    for (const Case& c : {Case{3, 5, 0}, Case{5, 3, 1}, Case{4, 4, 0}, Case{0, 0, 0}})
        EXPECT_EQ(ChooseSynchronizer(c.left, c.right), c.synchronizer) << c.left << " " << c.right;
}

}  // namespace
}  // namespace qarnix
