// The state behind an OWL::Context and the steps its operations share: pumping the
// transport, processing received items into properties and events, sending commands.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "owl/context.h"
#include "owl/properties.h"
#include "owl/tables.h"

namespace OWL {

struct Context::Impl {
    using Clock = std::chrono::steady_clock;

    std::string clientName = "libowl";
    std::string error;
    Properties properties;
    NameTable types;
    NameTable names;
    std::vector<uint32_t> enabled;  // per name id; empty means every id is enabled
    std::unique_ptr<Device> device;
    int internalEventLevel = 0;
    std::vector<TrackerInfo> trackers;
    std::vector<MarkerInfo> markers;
    std::vector<DeviceInfo> devices;
    std::deque<Item> events;
    Item current;
    std::map<std::string, std::string> options;
    std::ostream* warnings = &std::cerr;
    std::ostream* notices = &std::cout;

    // Properties back to defaults, both queues emptied, the server's lists cleared.
    void reset();
    int number(const std::string& name) const { return properties.number(name); }

    // Receives with the timeout and processes received items until an event is queued.
    int pump(long timeoutUs);
    void process(Item item);
    void processInternal(const std::string& text);
    void queueDeviceInfo();
    void fillNames(Item& item) const;
    void updateProperties(const Item& item);
    // The text of a waiting error event named "error" or "fatal".
    bool errorEventWaiting(std::string& text) const;

    struct WaitResult {
        int pump = 0;
        bool errorEvent = false;
        std::string errorText;
    };
    // Pumps until the condition holds, an error event waits, the pump fails or the
    // timeout (0: until nothing is left to process) runs out.
    WaitResult waitFor(long timeoutUs, Clock::time_point start, const std::function<bool()>& reached);

    bool command(const std::string& name, uint8_t type, const void* data, uint32_t size);
    bool commandText(const std::string& name, const std::string& text) {
        return command(name, TypeId::Text, text.data(), uint32_t(text.size()));
    }
};

}  // namespace OWL
