// The PhaseSpace source finding its server: the localhost default and the broadcast
// scan. Runs only inside a network namespace of its own (see CMakeLists.txt), where
// port 8000 and discovery on 8998 collide with nothing.
#include <gtest/gtest.h>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/owl/sim_fixture.h"
#include "tests/tracking/test_env.h"
#include "tracking/optical/phase_space_system.h"
#include "tracking/optical/phase_space_texts.h"

namespace qarnix {
namespace {

using namespace phasespace;

TEST(PhaseSpaceNetns, FindsTheServerByLocalhostOrByScanning) {
    struct Case {
        const char* ipAddress;
        bool scans;
    };
    const Case cases[] = {{"", false}, {"127.0.0.1:7", true}};  // nothing listens on 8007
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ipAddress);
        test::TempEnv env;
        test::LogCapture log;
        owlsim::ServerConfig config;
        config.portIndex = 0;
        config.discovery = true;
        config.autoStream = false;
        auto server = owltest::StartServer(config, false);
        ASSERT_TRUE(server);
        VRSettingsImpl settings;
        settings.LoadDefaults(kDefaultSettingsDocument);
        settings.SetString(kKeyIpAddress, c.ipAddress);
        PhaseSpaceConnection connection(PhaseSpaceConnection::Options{{}, false});
        PhaseSpaceSystem system(connection);
        ASSERT_TRUE(system.Init(&settings));
        EXPECT_TRUE(system.IsConnected());
        EXPECT_EQ(log.Contains(test::kInfo, kLogCategory, kLogAutoDetect), c.scans);
        EXPECT_EQ(log.Contains(test::kInfo, kLogCategory, "Found OWL Server at \"127.0.0.1\"."), c.scans);
        EXPECT_EQ(log.Contains(test::kInfo, kLogCategory, "Found 1 OWL Servers."), c.scans);
        EXPECT_EQ(log.Contains(test::kInfo, kLogCategory, "Connected to OWL server at ip address \"127.0.0.1\"."),
                  c.scans);
    }
}

}  // namespace
}  // namespace qarnix
