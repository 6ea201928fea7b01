// Pumping, item processing and command sending of the OWL context.
#include "owl/context_impl.h"

#include <string_view>

#include "owl/info_tables.h"
#include "owl/options.h"
#include "owl/protocol.h"
#include "owl/texts.h"

namespace OWL {
namespace {

// At this level every internal text (id 0) is also queued as an event after it updates the tables.
constexpr int kQueueInternalEvents = 2;  // "event.internal" level that also queues internal texts
// Element counts that an Int "timebase" and a Float "pose" or "systempose" need to become
// properties.
constexpr size_t kTimebaseValues = 2;
constexpr size_t kPoseValues = 7;

// Exact match only: "table=names" matches kind "names", while "table=namesx" fails the size check.
bool IsTablePrefix(std::string_view word, std::string_view kind) {
    return word.size() == 6 + kind.size() && word.substr(0, 6) == "table=" && word.substr(6) == kind;
}

}  // namespace

// The types, names and enabled tables are kept; received items not yet processed are dropped with
// the queues.
void Context::Impl::reset() {
    properties.setDefaults();
    options.clear();
    if (device) device->received.clear();
    events.clear();
    trackers.clear();
    markers.clear();
    devices.clear();
}

int Context::Impl::pump(long timeoutUs) {
    int result = device->recv(timeoutUs);
    // Items already received are processed even when the connection just went away.
    while (!device->received.empty()) {
        Item item = std::move(device->received.front());
        device->received.pop_front();
        process(std::move(item));
        // Stops at the first queued event and leaves the rest in the device's queue for the next
        // pump.
        if (!events.empty()) break;
    }
    // The device's error is copied only on failure; other results leave the error as it was.
    if (result < 0) error = device->error;
    return result;
}

void Context::Impl::fillNames(Item& item) const {
    // Flags come from the name entry's "a" number.
    if (const TableEntry* t = types.find(item.type)) item.typeName = t->name;
    if (const TableEntry* n = names.find(item.id)) {
        item.name = n->name;
        item.flags = n->a;
    }
}

void Context::Impl::process(Item item) {
    // An item without an id is matched by name; a name the table lacks is warned about and
    // dropped.
    if (item.id == kNoId) {
        item.id = names.idOf(item.name);
        if (item.id == kNoId) {
            *warnings << "warning: unknown event: type=" << item.type << " name=" << item.name << "\n";
            return;
        }
    }
    if (item.id == 0) {
        // Id 0 carries internal texts that fill the tables; they are queued as events only at
        // level 2.
        if (const std::string* text = item.text()) processInternal(*text);
        if (internalEventLevel == kQueueInternalEvents) {
            fillNames(item);
            events.push_back(std::move(item));
        }
        return;
    }
    if (!types.find(item.type) || !names.find(item.id)) {
        *warnings << "warning: unknown event: type=" << item.type << " id=" << item.id << "\n";
        return;
    }
    // Timed data belongs to a tracking run: none before the run is initialised.
    if (number("initialized") != 1 && item.time != -1) return;
    fillNames(item);
    if (Frame* members = std::get_if<Frame>(&item.value))
        for (Item& m : *members) fillNames(m);
    // Ids past the end of the enabled table count as enabled; a disabled id updates no property.
    if (!enabled.empty() && item.id < enabled.size() && enabled[item.id] == 0) return;
    updateProperties(item);
    events.push_back(std::move(item));
}

void Context::Impl::processInternal(const std::string& text) {
    // The first word picks the table and the remaining words fill it; an unrecognised first word
    // changes nothing.
    auto words = SplitWords(text);
    if (words.empty()) return;
    std::vector<std::string_view> rest(words.begin() + 1, words.end());
    std::string_view first = words.front();
    if (IsTablePrefix(first, "types")) {
        types.fill(rest);
    } else if (IsTablePrefix(first, "names")) {
        names.fill(rest);
    } else if (IsTablePrefix(first, "trackers")) {
        ApplyTrackerTable(rest, trackers);
        properties.set("trackerinfo", TypeId::TrackerInfo, trackers);
    } else if (IsTablePrefix(first, "markers")) {
        ApplyMarkerTable(rest, markers);
        properties.set("markerinfo", TypeId::MarkerInfo, markers);
    } else if (IsTablePrefix(first, "devices")) {
        ApplyDeviceTable(rest, devices);
        queueDeviceInfo();
    } else if (first == "status=devices") {
        ApplyDeviceStatus(rest, devices);
        queueDeviceInfo();
    }
    // "table=enable" texts serve only a local handler, which this client does not run.
}

// The event goes through process with time -1, so it passes before initialisation; its id comes
// from the name "deviceinfo", and without that name it is dropped with a warning.
void Context::Impl::queueDeviceInfo() {
    properties.set("deviceinfo", TypeId::DeviceInfo, devices);
    Item info;
    info.type = TypeId::DeviceInfo;
    info.id = kNoId;
    info.name = "deviceinfo";
    info.value = devices;
    process(std::move(info));
}

void Context::Impl::updateProperties(const Item& item) {
    if (item.type == TypeId::Text) {
        const std::string& text = *item.text();
        // Options accumulate across texts and are written back sorted by key: held a=1 and new
        // "b=2 a=3" give "a=3 b=2".
        if (item.name == "options") {
            for (auto& [k, v] : ParseOptions(text)) options[k] = v;
            std::string merged;
            for (auto& [k, v] : options) merged += (merged.empty() ? "" : " ") + k + "=" + v;
            properties.set("options", TypeId::Text, merged);
        } else if (item.name == "initialize" || item.name == "done") {
            for (auto& [k, v] : ParseOptions(text)) properties.merge(k, v, *notices);
        }
    } else if (item.type == TypeId::Int) {
        auto& v = *item.get<std::vector<int32_t>>();
        // Only these names with the expected count become properties; the item is still queued as
        // an event.
        if ((item.name == "streaming" && v.size() == 1) || (item.name == "timebase" && v.size() == kTimebaseValues))
            properties.set(item.name, TypeId::Int, v);
    } else if (item.type == TypeId::Float) {
        auto& v = *item.get<std::vector<float>>();
        bool single = (item.name == "frequency" || item.name == "scale") && v.size() == 1;
        bool pose = (item.name == "pose" || item.name == "systempose") && v.size() == kPoseValues;
        if (single || pose) properties.set(item.name, TypeId::Float, v);
    }
}

bool Context::Impl::errorEventWaiting(std::string& text) const {
    // The first queued error or fatal event wins, and it stays queued; a non-text value gives
    // empty text.
    for (const Item& e : events) {
        if (e.type == TypeId::Error && (e.name == "error" || e.name == "fatal")) {
            text = e.text() ? *e.text() : std::string();
            return true;
        }
    }
    return false;
}

Context::Impl::WaitResult Context::Impl::waitFor(long timeoutUs, Clock::time_point start,
                                                 const std::function<bool()>& reached) {
    WaitResult w;
    long remaining = timeoutUs;
    // Each pass pumps with the time left; e.g. a 5,000,000 µs timeout with 4.2 s elapsed leaves
    // 800,000 µs.
    for (;;) {
        w.pump = pump(remaining);
        if (w.pump < 0 || reached()) return w;
        if (errorEventWaiting(w.errorText)) {
            w.errorEvent = true;
            return w;
        }
        if (timeoutUs != 0) {
            auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            remaining = timeoutUs - long(elapsed);
            if (remaining < 0) return w;
        } else if (device->received.empty()) {
            return w;
        }
    }
}

bool Context::Impl::command(const std::string& name, uint8_t type, const void* data, uint32_t size) {
    if (!device) {
        error = Text::kInvalidDevice;
        return false;
    }
    uint16_t id = names.idOf(name);
    if (id == kNoId) {
        error = std::string(Text::kInvalidCommandId) + std::to_string(kNoId);
        return false;
    }
    // A non-zero "slave" level must be at least the command entry's "b" number; level 0 permits
    // every command.
    int slave = number("slave");
    if (slave != 0 && uint32_t(slave) < names.find(id)->b) {
        error = Text::kPermissionDenied;
        return false;
    }
    // Success needs the whole message, header plus payload, as the device counts it; the time goes
    // out as 0.
    if (device->send(type, id, 0, data, size) != int(kHeaderSize + size)) {
        error = device->error;
        return false;
    }
    return true;
}

}  // namespace OWL
