// The transport under an OWL context: opens a connection, receives items, sends messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "owl/item.h"

namespace OWL {

class Device {
public:
    virtual ~Device() = default;
    // 1 connected, 0 pending, <0 failed (error text set).
    virtual int open(const std::string& name, const std::string& options) = 0;
    virtual bool close() = 0;
    virtual bool isOpen() const = 0;
    // Receives what is readable within the timeout (microseconds) into the queue: the
    // number of packets read, 0 for none, <0 when the connection is gone.
    virtual int recv(long timeoutUs) = 0;
    // Sends one message: the byte count, or -1.
    virtual int send(uint8_t type, uint16_t id, int64_t time, const void* data, uint32_t size) = 0;

    int64_t latestTime = -1;
    std::string error;
    std::deque<Item> received;
};

}  // namespace OWL
