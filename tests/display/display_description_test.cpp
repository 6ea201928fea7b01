// The description of the simulated displays that QarnixSystem publishes for the driver.
#include <fstream>

#include "framework/display_description.h"
#include "tests/display/display_fixture.h"

namespace qarnix::display_test {
namespace {

TEST(DisplayDescription, RoundTripsAndSkipsWhatIsNotADisplay) {
    // The file goes in the test temporary directory and is reused for every case below.
    const std::string path = ::testing::TempDir() + "/QarnixDisplays.json";
    std::string error;
    // Writing the fixture's two displays and reading them back must preserve the second display's
    // id, width, rate and phase offset.
    ASSERT_TRUE(framework::WriteDisplayDescription(path, TwoDisplays(), &error)) << error;
    auto read = framework::ReadDisplayDescription(path);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].id, 2u);
    EXPECT_EQ(read[1].width, kWidth);
    EXPECT_EQ(read[1].refreshHz, kRefreshHz);
    EXPECT_EQ(read[1].phaseOffsetNs, kPhaseNs);

    struct Case {
        const char* text;
        size_t displays;
    };
    // Each case rewrites the file, and the expected count is how many entries are accepted.
    // Rejected cases include an id of 0, a rate of 0 or a near-zero rate, width 99999, a negative
    // id, and a Displays value that is not an array. Entries that are not display objects are
    // skipped while valid ones are kept.
    for (const Case& c : {
             Case{R"({"Displays": [{"Id": 4, "Width": 8, "Height": 8, "RefreshHz": 30}]})", 1},
             Case{R"({"Displays": [{"Id": 0, "Width": 8, "Height": 8, "RefreshHz": 30}]})", 0},
             Case{R"({"Displays": [{"Id": 4, "Width": 8, "Height": 8, "RefreshHz": 0}]})", 0},
             Case{R"({"Displays": [{"Id": 4, "Width": 8, "Height": 8, "RefreshHz": 1e-300}]})", 0},
             Case{R"({"Displays": [{"Id": 4, "Width": 99999, "Height": 8, "RefreshHz": 30}]})", 0},
             Case{R"({"Displays": [{"Id": "x"}, 5, {"Id": 6, "Width": 8, "Height": 8, "RefreshHz": 60}]})", 1},
             Case{R"({"Displays": 3})", 0},
             // Numbers no field can hold are no display; whole numbers written as decimals are.
             Case{R"({"Displays": [{"Id": 1.5e300, "Width": 8, "Height": 8, "RefreshHz": 30}]})", 0},
             Case{R"({"Displays": [{"Id": -1, "Width": 8, "Height": 8, "RefreshHz": 30}]})", 0},
             Case{R"({"Displays": [{"Id": 4, "Width": 8.0, "Height": 8, "RefreshHz": 30}]})", 1},
             Case{R"({"Displays": [{"Id": 4, "Width": 8, "Height": 8, "RefreshHz": 30, "PhaseOffsetUs": 9.3e15}]})", 0},
             Case{R"({"Displays": [{"Id": 4, "Width": 8, "Height": 8, "RefreshHz": 30, "PhaseOffsetUs": -20}]})", 0},
             Case{"not json", 0},
         }) {
        // The case with an offset of 9.3e15 µs is rejected: 9.3e15 µs is 9.3e18 ns, above the
        // int64 maximum of about 9.22e18. The case with -20 µs shows that a negative offset is
        // refused too.
        std::ofstream(path, std::ios::trunc) << c.text;
        EXPECT_EQ(framework::ReadDisplayDescription(path).size(), c.displays) << c.text;
    }
    // A missing file yields no displays.
    EXPECT_TRUE(framework::ReadDisplayDescription(path + ".missing").empty());

    // An offset of whole periods more is the same offset: the display still ticks this period.
    std::ofstream(path, std::ios::trunc) << R"({"Displays": [{"Id": 4, "Width": 8, "Height": 8, "RefreshHz": 50,
                                                  "PhaseOffsetUs": 2000003}]})";
    read = framework::ReadDisplayDescription(path);
    ASSERT_EQ(read.size(), 1u);
    // At 50 Hz the period is 20,000 µs. 2,000,003 µs is 100 periods plus 3 µs, leaving an offset
    // of 3,000 ns.
    EXPECT_EQ(read[0].phaseOffsetNs, 3000);
}

// The driver asks the description again at each enumeration: plugging in and out.
TEST(DisplayDescription, TheDriverEnumeratesWhatTheFileDescribes) {
    const std::string path = ::testing::TempDir() + "/QarnixDisplays-driver.json";
    // The file is removed first so that the first enumeration finds nothing.
    std::remove(path.c_str());
    // The source lambda rereads the file each time it is called, so the driver reflects the file's
    // current contents.
    framework::SimulatedDisplayDriver driver(
        framework::SimulatedDisplayDriver::SpecSource([path] { return framework::ReadDisplayDescription(path); }));
    std::vector<uint32_t> ids;
    ASSERT_EQ(driver.EnumerateDisplays(&ids), platform::kDisplayOk);
    EXPECT_TRUE(ids.empty());
    std::string error;
    // A file written after the driver exists shows up at the next enumeration.
    ASSERT_TRUE(framework::WriteDisplayDescription(path, {{3, 8, 8, 30.0, 0}}, &error));
    ASSERT_EQ(driver.EnumerateDisplays(&ids), platform::kDisplayOk);
    EXPECT_EQ(ids, std::vector<uint32_t>{3});
}

}  // namespace
}  // namespace qarnix::display_test
