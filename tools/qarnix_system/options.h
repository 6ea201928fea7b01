// Command line of QarnixSystem.
#pragma once

#include <string>

namespace qarnix::system {

struct Options {
    std::string configFile;
    std::string hmdModel;
    std::string logFile;  // empty: QarnixSystem.log in the IPC directory
    bool foreground = false;  // log lines also on standard error
    bool verbose = false;     // one log line per request
    bool help = false;
};

// Parses argv; false with a message in `*error` on a usage error.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

void PrintUsage(const char* program);

}  // namespace qarnix::system
