// OWL::Context: the client side of a PhaseSpace server session. Opens a connection,
// initialises and ends tracking runs, sends commands, keeps the server's state as
// named properties and hands received data out as events. Every waiting operation
// pumps the transport itself; the context takes no lock (its caller serialises).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "owl/device.h"
#include "owl/item.h"

namespace OWL {

class Context {
public:
    // Makes the transport when the implementation is created; an empty one makes a socket device.
    using DeviceFactory = std::function<std::unique_ptr<Device>()>;

    Context();
    explicit Context(DeviceFactory factory);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Results: 1 success, 0 still pending, -1 failure (lastError says why).
    int open(const std::string& name, const std::string& options = "");
    int initialize(const std::string& options = "");
    int done(const std::string& options = "");
    bool close();
    bool isOpen() const;
    int streaming() const;

    bool frequency(float value);
    bool createTracker(uint32_t id, const std::string& type, const std::string& name = "",
                       const std::string& options = "");
    bool destroyTracker(uint32_t id);
    bool assignMarkers(const std::vector<MarkerInfo>& markers);
    bool filter(int period, const std::string& name, const std::string& options = "");

    // The next event, waiting up to timeoutUs for one; null when none. Valid until the next call.
    const Item* nextEvent(long timeoutUs = 0);
    // A property by name; null when absent.
    const Item* property(const std::string& name) const;
    // Numeric value of a property (int or float, first element), 0 when absent.
    int propertyNumber(const std::string& name) const;
    const std::string& lastError() const;

    // The transport, for diagnostics and tests; null before the first open.
    Device* device() const;

    struct Impl;

private:
    DeviceFactory factory_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace OWL
