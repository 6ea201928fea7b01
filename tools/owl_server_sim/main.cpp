// qarnix_owl_sim: runs the OWL server simulator until interrupted.
//   qarnix_owl_sim [--port-index N] [--bind ADDRESS] [--script FILE] [--discovery]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tools/owl_server_sim/owl_server.h"

namespace {

// Written only by the signal handler and read by the main loop; a volatile sig_atomic_t is the
// type a handler may set.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr const char* kUsage =
    "usage: qarnix_owl_sim [--port-index N] [--bind ADDRESS] [--script FILE] [--discovery]\n"
    "  Serves the OWL protocol on TCP 8000+N (default address 127.0.0.1).\n"
    "  --discovery answers discovery broadcasts on UDP 8998; use it only inside an isolated\n"
    "  network namespace.\n";

// Without --script: the default motion for every tracker and four cameras in the corners
// of a 4 m room, two of them with RFID readers.
constexpr const char* kDefaultScript = R"(
camera 0 -2000 2500 -2000 0.92 -0.16 0.35 0.07 rfid
camera 1 2000 2500 -2000 0.92 -0.16 -0.35 -0.07 rfid
camera 2 2000 2500 2000 0.38 -0.07 -0.85 -0.16
camera 3 -2000 2500 2000 0.38 -0.07 0.85 0.16
)";

}  // namespace

int main(int argc, char** argv) {
    using namespace qarnix::owlsim;
    ServerConfig config;
    std::string scriptError;
    // The default script is parsed first and its error is ignored; a --script option replaces it
    // entirely.
    ParseMotionScript(kDefaultScript, config.script, scriptError);
    // Options apply in order, so a later repeat of an option overrides an earlier one.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--port-index" && hasValue) {
            // atoi gives 0 for non-numeric text; Start rejects out-of-range indices.
            config.portIndex = std::atoi(argv[++i]);
        } else if (arg == "--bind" && hasValue) {
            config.bindAddress = argv[++i];
        } else if (arg == "--discovery") {
            config.discovery = true;
        } else if (arg == "--script" && hasValue) {
            std::ifstream in(argv[++i]);
            if (!in) {
                std::fprintf(stderr, "qarnix_owl_sim: cannot open %s\n", argv[i]);
                return 1;
            }
            std::stringstream text;
            text << in.rdbuf();
            std::string error;
            // Clears the default script, so its cameras do not merge with the file's lines.
            config.script = MotionScript{};
            if (!ParseMotionScript(text.str(), config.script, error)) {
                std::fprintf(stderr, "qarnix_owl_sim: %s: %s\n", argv[i], error.c_str());
                return 1;
            }
        } else {
            // An unknown argument, or a known one missing its value, prints the usage. Only --help
            // goes to stdout with exit status 0.
            std::fputs(kUsage, arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 1;
        }
    }
    OwlServer server(config);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "qarnix_owl_sim: %s\n", error.c_str());
        return 1;
    }
    // Handlers are installed only after Start succeeds, so a failed start exits at once.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("qarnix_owl_sim: serving on %s:%d\n", config.bindAddress.c_str(), 8000 + config.portIndex);
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
    return 0;
}
