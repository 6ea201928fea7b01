// The vertical blanks of a display's scan-out record: counted from its first newly presented
// frame to its last, missed where no new frame came.
#include <gtest/gtest.h>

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
}

}  // namespace
