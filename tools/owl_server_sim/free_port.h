// Picks a free loopback port for a simulator that tests and benchmarks start.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "owl/protocol.h"

namespace qarnix::owlsim {

// A port index N whose TCP port 8000 + N was free a moment ago; -1 when none could be had.
inline int FreePortIndex() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    const int port = ntohs(a.sin_port);
    return ok && port > OWL::kBasePort ? port - OWL::kBasePort : -1;
}

}  // namespace qarnix::owlsim
