// A running OWL server simulator on a free loopback port, for tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "owl/protocol.h"
#include "tools/owl_server_sim/free_port.h"
#include "tools/owl_server_sim/owl_server.h"

namespace qarnix::owltest {

using owlsim::FreePortIndex;

// Starts a simulator on a free port (retrying when another test took it first).
inline std::unique_ptr<owlsim::OwlServer> StartServer(owlsim::ServerConfig config, bool pickPort = true) {
    constexpr int kAttempts = 20;
    std::string error;
    for (int i = 0; i < kAttempts; ++i) {
        if (pickPort) config.portIndex = FreePortIndex();
        if (config.portIndex + OWL::kBroadcastBasePort > 65535) continue;
        auto server = std::make_unique<owlsim::OwlServer>(config);
        if (server->Start(error)) return server;
        if (!pickPort) break;
    }
    ADD_FAILURE() << "could not start the OWL server simulator: " << error;
    return nullptr;
}

inline std::string ServerName(const owlsim::OwlServer& server) {
    return "127.0.0.1:" + std::to_string(server.PortIndex());
}

}  // namespace qarnix::owltest
