// QarnixSystem's configuration file: values that do not fit their fields are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_dirs.h"
#include "tools/qarnix_system/system_config.h"

namespace qarnix::system {
namespace {

// Each case overwrites the file and loads it into a fresh SystemConfig. The load must succeed
// exactly when no error is expected, and a refusal's error text must contain the expected phrase.
// Worked limits: 2.0 passes as a whole number while 1.5 does not; 256 and -1 fall outside 0 to
// 255; 4294967295 fits an id and 4294967296 does not; 1e300 exceeds the float range for Bounds.
TEST(SystemConfigFile, NumbersMustFitTheirFields) {
    test::TestDirs dirs;
    const auto path = (dirs.root() / "config.json").string();
    const struct {
        const char* text;
        const char* error;  // null: accepted
    } cases[] = {
        {R"({"VrStatus": 4, "LeftDisplayId": 4294967295, "Bounds": [[-1e3, 2.5], [1, 2], [3, 4]]})", nullptr},
        {R"({"VrStatus": 2.0})", nullptr},
        {R"({"VrStatus": 1e300})", "\"VrStatus\" must be a whole number from 0 to 255"},
        {R"({"VrStatus": 256})", "\"VrStatus\" must be a whole number from 0 to 255"},
        {R"({"VrStatus": -1})", "\"VrStatus\" must be a whole number from 0 to 255"},
        {R"({"VrStatus": 1.5})", "\"VrStatus\" must be a whole number from 0 to 255"},
        {R"({"LeftDisplayId": -5.5e20})", "\"LeftDisplayId\" must be a whole number from 0 to 4294967295"},
        {R"({"RightDisplayId": 4294967296})", "\"RightDisplayId\" must be a whole number from 0 to 4294967295"},
        {R"({"SingleSurfaceDisplayId": "3"})", "type must be number"},
        {R"({"Bounds": [[1e300, 0]]})", "\"Bounds\" holds a number beyond the float range"},
        {R"({"DisplayPhaseOffsetUs": 1e300})", "\"DisplayPhaseOffsetUs\" must be a whole number from 0 to 4294967295"},
        {R"({"DriverDisplayIds": [1, -5.5e20]})", "\"DriverDisplayIds\" must be a whole number from 0 to 4294967295"},
        {R"({"DriverDisplayIds": 3})", "\"DriverDisplayIds\" must be a list of display identifiers"},
    };
    for (const auto& c : cases) {
        std::ofstream(path) << c.text;
        SystemConfig config;
        std::string error;
        EXPECT_EQ(LoadConfigFile(path, &config, &error), c.error == nullptr) << c.text;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        }
    }
    // A separate valid file checks that values land in their fields: two Bounds pairs give size 2,
    // and -1e3 becomes -1000.0f.
    SystemConfig config;
    std::string error;
    std::ofstream(path) << R"({"VrStatus": 4, "LeftDisplayId": 4294967295, "Bounds": [[-1e3, 2.5], [1, 2]]})";
    ASSERT_TRUE(LoadConfigFile(path, &config, &error)) << error;
    EXPECT_EQ(config.vrStatus, 4);
    EXPECT_EQ(config.hmdInfo.leftDisplayId, 4294967295u);
    ASSERT_EQ(config.bounds.size(), 2u);
    EXPECT_EQ(config.bounds[0].x, -1000.0f);
}

}  // namespace
}  // namespace qarnix::system
