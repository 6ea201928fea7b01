// Master display choice and missed vertical blanks from given display statistics.
#include <gtest/gtest.h>

#include <vector>

#include "rendering/compositor/display_timing.h"
#include "rendering/display_configuration.h"

namespace qarnix {
namespace {

// One vote case: vertical blank stamp pairs fed in order, the vote counts each display should end
// with, and the master expected from them.
struct MasterCase {
    const char* name;
    std::vector<std::pair<uint64_t, uint64_t>> samples;  // last vertical blank: left, right
    int32_t left;
    int32_t right;
    uint32_t master;
};

class MasterVotesTest : public ::testing::TestWithParam<MasterCase> {};

TEST_P(MasterVotesTest, LaterVerticalBlanksMakeTheMaster) {
    const MasterCase& c = GetParam();
    MasterVotes votes;
    // Each pair becomes one Sample call with only lastVBlankTicks set; in LeftLater, 110 > 100 and
    // 210 > 200 vote left and 305 > 300 votes right, so left is master with 2 to 1.
    for (const auto& [left, right] : c.samples) {
        platform::VBlankStatistics l, r;
        l.lastVBlankTicks = left;
        r.lastVBlankTicks = right;
        votes.Sample(l, r);
    }
    EXPECT_EQ(votes.left, c.left);
    EXPECT_EQ(votes.right, c.right);
    EXPECT_EQ(votes.Master(), c.master);
}

// The name field of each case becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Votes, MasterVotesTest,
    ::testing::Values(MasterCase{"LeftLater", {{110, 100}, {210, 200}, {300, 305}}, 2, 1, kDisplayIndexLeft},
                      MasterCase{"RightLater", {{100, 110}, {200, 210}}, 0, 2, kDisplayIndexRight},
                      // Equal counts, and equal time stamps, go to the right display.
                      MasterCase{"Tie", {{110, 100}, {200, 210}}, 1, 1, kDisplayIndexRight},
                      MasterCase{"SameStamps", {{100, 100}, {200, 200}}, 0, 2, kDisplayIndexRight},
                      MasterCase{"NoSamples", {}, 0, 0, kDisplayIndexRight}),
    [](const ::testing::TestParamInfo<MasterCase>& info) { return std::string(info.param.name); });

TEST(MissedVSyncsTest, CountsWholePeriodsBeyondOne) {
    const double period = 1000.0 / 60.0;
    struct Case {
        double periods;
        uint32_t missed;
    };
    // Below two periods nothing counts (1.9 gives 0); from two on, whole periods are counted, with
    // exactly 3.0 giving 3 and 7.99 giving 7.
    for (const Case& c : {Case{2.4, 2}, Case{1.9, 0}, Case{1.0, 0}, Case{3.0, 3}, Case{0.5, 0}, Case{7.99, 7}})
        EXPECT_EQ(MissedVSyncs(c.periods * period, period), c.missed) << c.periods << " periods";
    EXPECT_EQ(MissedVSyncs(100.0, 0.0), 0u) << "no period, no count";
    // A 60 Hz rate gives 1000 / 60, about 16.6667 ms; a zero rate gives 0 instead of dividing by
    // zero.
    EXPECT_NEAR(FramePeriodMs(60.0f), 16.6667, 1e-3);
    EXPECT_EQ(FramePeriodMs(0.0f), 0.0);
}

}  // namespace
}  // namespace qarnix
