// The simulator's motion scripts: the shipped example and malformed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tools/owl_server_sim/motion_script.h"

namespace qarnix::owlsim {
namespace {

TEST(OwlMotionScript, ShippedExample) {
    std::ifstream in(std::string(QARNIX_TEST_DATA_DIR) + "/../../tools/owl_server_sim/example_motion.txt");
    std::stringstream text;
    text << in.rdbuf();
    MotionScript script;
    std::string error;
    ASSERT_TRUE(ParseMotionScript(text.str(), script, error)) << error;
    EXPECT_EQ(script.frequency, 960.0f);
    ASSERT_EQ(script.rigids.size(), 2u);
    EXPECT_EQ(script.rigids.at(4).cond, 8.0f);
    ASSERT_EQ(script.cameras.size(), 4u);
    EXPECT_TRUE(script.cameras[0].rfid);
    EXPECT_FALSE(script.cameras[2].rfid);
    ASSERT_EQ(script.inputs.size(), 1u);
    EXPECT_EQ(script.inputs[0].hwId, 0x7862656500000002ull);
    EXPECT_EQ(script.inputs[0].data, (std::vector<uint8_t>{1, 0}));

    // Tracker 3 goes round its circle: a quarter lap later it is a quarter turn on.
    OWL::Rigid start = script.RigidAt(3, 0), quarter = script.RigidAt(3, 1500);
    EXPECT_NEAR(start.pose[0], 150.0f, 1e-3f);
    EXPECT_NEAR(quarter.pose[2], 150.0f, 1e-3f);
    EXPECT_NEAR(quarter.pose[1], 1650.0f, 1e-3f);
    EXPECT_EQ(quarter.time, 1500);
    // Unknown trackers follow the default motion.
    EXPECT_EQ(script.RigidAt(9, 0).pose[1], RigidMotion{}.center[1]);
}

TEST(OwlMotionScript, MalformedLinesAreNamed) {
    const char* cases[] = {"rate x", "rate -5", "rigid 1 2 3", "camera 0 1 2 3", "input 0x1 abc", "walk 1 2"};
    for (const char* text : cases) {
        MotionScript script;
        std::string error;
        EXPECT_FALSE(ParseMotionScript(std::string("# fine\n") + text + "\n", script, error)) << text;
        EXPECT_EQ(error.substr(0, 7), "line 2:") << text;
    }
}

}  // namespace
}  // namespace qarnix::owlsim
