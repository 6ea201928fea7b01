// The OWL server simulator (qarnix_owl_sim, next to the demo) as a child process on a free
// loopback port, for the demo steps that track from it.
#pragma once

#include <sys/types.h>

#include <string>

namespace demo {

class OwlSimulatorProcess {
public:
    OwlSimulatorProcess() = default;
    OwlSimulatorProcess(const OwlSimulatorProcess&) = delete;
    OwlSimulatorProcess& operator=(const OwlSimulatorProcess&) = delete;
    // Stops the simulator.
    ~OwlSimulatorProcess();

    // Picks a free port, starts the simulator (with a motion script file, when not empty) and
    // waits until it accepts connections. False when it did not come up.
    bool Start(const std::string& scriptFile = {});
    // "127.0.0.1:<port index>", as "Tracking/PhaseSpace/IpAddress" takes it.
    std::string Address() const;
    int TcpPort() const;

private:
    pid_t pid_ = -1;
    int portIndex_ = -1;
};

}  // namespace demo
