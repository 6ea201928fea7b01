// OWL::Scan: finds PhaseSpace servers with a UDP broadcast on port 8998.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "owl/basic_socket.h"

namespace OWL {

class Scan {
public:
    Scan() = default;
    ~Scan() = default;
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    // Broadcasts "hostname=<host> protocol=2[ <message>]" (zero-terminated).
    bool send(const std::string& message);
    // Replies received within the timeout, each as "ip=<sender> <reply text>".
    std::vector<std::string> listen(long timeoutUs);
    // Failures of the last operation.
    std::string lastError() const { return log_.str(); }

private:
    bool ensureSocket();
    udp_socket socket_;
    std::ostringstream log_;
};

// The text of a discovery request as the server receives it (without the terminator).
std::string ScanRequestText(const std::string& hostName, const std::string& message);

}  // namespace OWL
