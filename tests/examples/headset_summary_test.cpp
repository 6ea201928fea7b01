// The vertical blanks of a display's scan-out record: counted from its first newly presented
// frame to its last, missed where no new frame came.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "examples/headset_summary.h"

namespace {

using qarnix::framework::ScanoutEntry;
using qarnix::framework::ScanoutEventKind;

// One character per event: 'F' a vertical blank that flipped to a new frame, 'r' one that
// repeated the frame on screen, '-' one with nothing on screen yet, 'n' a frame notification.
std::vector<ScanoutEntry> Record(const std::string& events) {
    std::vector<ScanoutEntry> record;
    uint32_t counter = 0;
    for (char e : events) {
        ScanoutEntry entry;
        entry.kind = e == 'n' ? ScanoutEventKind::FrameNotification : ScanoutEventKind::VBlank;
        entry.vblankCounter = e == 'n' ? counter : ++counter;
        entry.flipped = e == 'F';
        entry.presentSequence = (e == 'F' || e == 'r') ? 1 : 0;
        record.push_back(entry);
    }
    return record;
}

struct Case {
    const char* events;
    int total;
    int missed;
};

class CountVBlanksTest : public testing::TestWithParam<Case> {};

TEST_P(CountVBlanksTest, CountsFromTheFirstToTheLastFlip) {
    const demo::VBlankCount count = demo::CountVBlanks(Record(GetParam().events));
    EXPECT_EQ(count.total, GetParam().total);
    EXPECT_EQ(count.missed, GetParam().missed);
}

INSTANTIATE_TEST_SUITE_P(Records, CountVBlanksTest,
                         testing::Values(Case{"", 0, 0}, Case{"---", 0, 0}, Case{"--F", 1, 0},
                                         Case{"-FnFnF", 3, 0}, Case{"FrrFnrF", 6, 3}, Case{"FnrnrnF", 4, 2},
                                         Case{"--FrrFrrr", 4, 2}));

// At 10 Hz (100 ms) with a 125 ms latch horizon: a frame latched with the pose stamped 135 ms
// (the sample of 10 ms, i.e. host 1 010.5 ms) and scanned out from 1 110.5 ms on has its
// photons at 1 160.5 ms: 1.5 periods.
TEST(HeadsetSummaryTest, MotionToPhotonFromTheSensorSampleToTheMiddleOfTheScanOut) {
    const demo::PoseClock clock{1000000, 0, 125};
    std::vector<ScanoutEntry> record = Record("-FrF");
    const int64_t scanOutNs[] = {0, 1110500000, 1210500000, 1310500000};
    const uint64_t stamps[] = {0, 135, 135, 235};  // the last frame: a sample 100 ms later
    for (size_t i = 0; i < record.size(); ++i) {
        record[i].timeTicks = scanOutNs[i];
        record[i].latchedPoseStamp = stamps[i];
    }
    const std::optional<double> periods = demo::MedianMotionToPhotonPeriods(record, 10.0, clock);
    ASSERT_TRUE(periods.has_value());
    EXPECT_NEAR(*periods, 2.5, 1e-9);  // of 1.5, 2.5 and 2.5 (the repeated frame aged a period)
    EXPECT_FALSE(demo::MedianMotionToPhotonPeriods(Record("-FrF"), 10.0, clock).has_value());  // nothing latched
}

TEST(HeadsetSummaryTest, TextNamesEveryFigure) {
    demo::HeadsetRunSummary summary;
    summary.framesPresented = 8;
    summary.missedClientFrames = 2;
    summary.vblanks = {40, 7};
    summary.motionToPhotonPeriods = 1.5;
    const std::string text = demo::SummaryText(summary);
    EXPECT_NE(text.find("frames presented: 8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("missed client frames: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("missed vertical blanks: 7 of 40"), std::string::npos) << text;
    EXPECT_NE(text.find("median motion-to-photon: 1.50 frame periods"), std::string::npos) << text;
    EXPECT_NE(text.find("overlay panel: NOT placed\n"), std::string::npos) << text;
    summary.hardwareModelLoaded = true;
    EXPECT_NE(demo::SummaryText(summary).find("hardware model: loaded\n"), std::string::npos);
}

}  // namespace
