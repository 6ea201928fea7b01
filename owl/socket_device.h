// OWL::SocketDevice: the network transport of an OWL context. A TCP connection to
// port 8000 + N, a UDP socket bound to the TCP connection's local address and port, and in
// streaming mode 3 a UDP socket for the server's broadcasts on port 8500 + N.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "owl/basic_socket.h"
#include "owl/device.h"
#include "owl/item_builder.h"

namespace OWL {

class SocketDevice final : public Device {
public:
    SocketDevice();
    ~SocketDevice() override;

    int open(const std::string& name, const std::string& options) override;
    bool close() override;
    bool isOpen() const override;
    int recv(long timeoutUs) override;
    int send(uint8_t type, uint16_t id, int64_t time, const void* data, uint32_t size) override;

    int portIndex() const { return port_; }
    bool broadcastOpen() const { return broadcast_.isOpen(); }
    bool udpOpen() const { return udp_.isOpen(); }
    // Where the UDP socket listens: the local address of the TCP connection.
    sockaddr_in localAddress() const { return tcp_.local; }
    sockaddr_in udpAddress() const { return udp_.local; }

private:
    // One TCP message or one whole datagram: 1 when something was consumed, 0 for
    // nothing yet, -1 when the socket failed and was closed.
    int readPacket(basic_socket& s);
    int readStream(basic_socket& s);
    int readDatagram(basic_socket& s);
    bool reservePorts(const std::string& host, uint16_t serverPort);
    void applyStreamingMode();
    void logRecvError(const basic_socket& s, const char* what);
    void closeWithError(basic_socket& s, const char* what);
    int closeClosedByPeer(basic_socket& s);
    void flushLog();

    int port_ = 0;
    // The server a still pending connect goes to: only that server's open may finish it.
    std::string pendingHost_;
    int pendingPort_ = -1;
    tcp_socket tcp_;
    udp_socket udp_;
    udp_socket broadcast_;
    ItemBuilder builder_;
    std::ostringstream log_;
    std::vector<uint8_t> sendBuffer_;
    std::vector<uint8_t> recvBuffer_;
};

// Splits "host:N" into host ("localhost" when empty) and port index (0 when absent
// or not a number).
void ParseDeviceName(const std::string& name, std::string& host, int& portIndex);

}  // namespace OWL
