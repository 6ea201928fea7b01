// Starting and stopping the OWL server simulator for the demo.
#include "owl_simulator_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "tools/owl_server_sim/free_port.h"

// Handed to posix_spawn so the simulator inherits this process's environment.
extern char** environ;

namespace demo {

namespace {

// Five seconds at one probe every 20 ms comes to at most about 250 connection attempts.
constexpr auto kStartLimit = std::chrono::seconds(5);
constexpr auto kStartPoll = std::chrono::milliseconds(20);

// Each probe opens a fresh socket and closes it on both outcomes; a refused connect means the
// simulator is not listening yet.
bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool OwlSimulatorProcess::Start(const std::string& scriptFile) {
    portIndex_ = qarnix::owlsim::FreePortIndex();
    if (portIndex_ < 0) return false;
    // The simulator must be in the same directory as the running executable, found through
    // /proc/self/exe.
    std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qarnix_owl_sim").string();
    std::string index = std::to_string(portIndex_);
    std::string script = scriptFile;
    // argv points into the locals tool, index and script, which outlive the posix_spawn call; the
    // script is copied so that data() gives a writable char*.
    std::vector<char*> argv = {tool.data(), const_cast<char*>("--port-index"), index.data()};
    if (!script.empty()) {
        argv.push_back(const_cast<char*>("--script"));
        argv.push_back(script.data());
    }
    argv.push_back(nullptr);
    // On failure pid_ is reset to -1 so that the destructor does not signal anything.
    if (posix_spawn(&pid_, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return false;
    }
    // The source must find the server where it looks, or it would go scanning the network.
    auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (!Accepts(TcpPort())) {
        // On timeout pid_ is kept, so the destructor still terminates and reaps the child.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(kStartPoll);
    }
    return true;
}

OwlSimulatorProcess::~OwlSimulatorProcess() {
    // Covers both a Start that was never called and a spawn that failed.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

std::string OwlSimulatorProcess::Address() const { return "127.0.0.1:" + std::to_string(portIndex_); }

int OwlSimulatorProcess::TcpPort() const { return OWL::kBasePort + portIndex_; }

}  // namespace demo
