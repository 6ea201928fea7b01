// OWL::Context operations: open, initialize, done, close and the commands.
#include "owl/context.h"

#include <chrono>

#include "owl/context_impl.h"
#include "owl/options.h"
#include "owl/socket_device.h"
#include "owl/texts.h"

namespace OWL {
namespace {

// Microsecond defaults for the "timeout" option: 5 s to open or initialise, 1 s for done.
constexpr long kOpenTimeoutUs = 5'000'000;
constexpr long kInitializeTimeoutUs = 5'000'000;
constexpr long kDoneTimeoutUs = 1'000'000;
// Event options that every initialize sends; the caller's options are appended after them.
constexpr const char* kInitializeDefaults = "event.raw=1 event.markers=1 event.rigids=1";
// Static, so that lastError can return a reference before any open has created the state.
const std::string kNoText;

// Joins with one space, e.g. "id=5" with "x=1" gives "id=5 x=1"; empty options leave the text
// unchanged.
std::string WithOptions(std::string text, const std::string& options) {
    if (!options.empty()) text += " " + options;
    return text;
}

// The state of an opened context with its last error cleared; null when there is no state,
// or when the context is not open (the error then says so).
Context::Impl* OpenedState(const Context& context, Context::Impl* state) {
    if (!state) return nullptr;
    if (!context.isOpen()) {
        state->error = Text::kClosedContext;
        return nullptr;
    }
    state->error.clear();
    return state;
}

}  // namespace

namespace {
std::unique_ptr<Device> MakeSocketDevice() { return std::make_unique<SocketDevice>(); }
}  // namespace

Context::Context() : factory_(MakeSocketDevice) {}
// An empty factory falls back to the socket device, so factory_ is always callable when open
// creates the state.
Context::Context(DeviceFactory factory) : factory_(factory ? std::move(factory) : MakeSocketDevice) {}
Context::~Context() = default;

Device* Context::device() const { return impl_ ? impl_->device.get() : nullptr; }
const std::string& Context::lastError() const { return impl_ ? impl_->error : kNoText; }
const Item* Context::property(const std::string& name) const {
    return impl_ ? impl_->properties.find(name) : nullptr;
}
int Context::propertyNumber(const std::string& name) const { return impl_ ? impl_->number(name) : 0; }
int Context::streaming() const { return propertyNumber("streaming"); }

bool Context::isOpen() const {
    // All of these must hold, because a dropped connection leaves "opened" at 1 while the device
    // is closed.
    return impl_ && impl_->device && impl_->device->isOpen() && impl_->number("opened") == 1;
}

int Context::open(const std::string& name, const std::string& options) {
    // The state is created by the first open only and is kept by close, so later opens reuse the
    // same device.
    if (!impl_) {
        impl_ = std::make_unique<Impl>();
        impl_->device = factory_();
        impl_->properties.setDefaults();
    }
    Impl& c = *impl_;
    c.error.clear();
    // "opened" alone is not enough: a dropped connection leaves it set.
    if (isOpen()) return 1;
    long timeout = long(IntOption(options, "timeout", kOpenTimeoutUs));
    auto start = Impl::Clock::now();
    // Read only while the level is still 0, so the first non-zero level given to open or
    // initialize stays for the life of the state.
    if (c.internalEventLevel == 0) c.internalEventLevel = int(IntOption(options, "event.internal", 0));

    // A device left open by a pending call (result 0) is not reopened: the call goes straight to
    // waiting for "opened".
    if (!c.device || !c.device->isOpen()) {
        // Reset comes before the name is stored, since reset returns every property to its
        // default.
        c.reset();
        c.properties.set("name", TypeId::Text, name);
        if (!c.device) {
            c.error = Text::kInvalidDevice;
            c.properties.setInt("opened", 0);
            return -1;
        }
        int rc = c.device->open(name, options);
        if (rc < 0) {
            c.error = c.device->error;
            c.properties.setInt("opened", 0);
            return rc;
        }
        // Pending connect: a timeout below 1 tells the caller to call again, while a real timeout
        // has already been waited out by the device, so it fails.
        if (rc == 0) {
            if (timeout < 1) return 0;
            c.properties.setInt("opened", 0);
            c.error = Text::kConnectionTimedOut;
            return -1;
        }
    }

    // Pumps until "opened" reads 1, an error event is queued, the pump fails or the time since
    // start runs out.
    auto w = c.waitFor(timeout, start, [&c] { return c.number("opened") == 1; });
    if (w.pump < 0 || w.errorEvent) {
        c.properties.setInt("opened", 0);
        if (w.errorEvent) c.error = w.errorText;
        // A failed pump passes on its own negative code, and an error event gives -1 with the
        // event's text as the error.
        return w.pump < 0 ? w.pump : -1;
    }
    if (c.number("opened") == 1) {
        // Once opened, the protocol version goes out as an "internal" command; if it cannot be
        // sent, the open fails and keeps the command's error.
        if (c.commandText("internal", "protocol=" + std::to_string(kProtocolVersion))) return 1;
        c.properties.setInt("opened", 0);
        return -1;
    }
    // Not opened yet: a zero or negative timeout reports pending and keeps the device open, so the
    // next call resumes waiting.
    if (timeout < 1) return 0;
    c.properties.setInt("opened", 0);
    c.error = Text::kConnectionTimedOut;
    return -1;
}

int Context::initialize(const std::string& options) {
    Impl* state = OpenedState(*this, impl_.get());
    if (!state) return -1;
    Impl& c = *state;
    long timeout = long(IntOption(options, "timeout", kInitializeTimeoutUs));
    auto start = Impl::Clock::now();

    // A run is already up. This reports busy while done flushes it, finishes a run that an earlier
    // pending call started, or otherwise marks the old run ended so that a new one starts.
    if (c.number("initialized") == 1) {
        if (c.number("flushing") == 1) {
            c.error = Text::kBusy;
            return 0;
        }
        if (c.number("initializing") == 1) {
            c.properties.remove("initializing");
            return 1;
        }
        c.properties.setInt("initialized", 0);
    }
    if (c.internalEventLevel == 0) c.internalEventLevel = int(IntOption(options, "event.internal", 0));

    // Every failure clears both flags, so the next call starts a fresh run and sends initialize
    // again.
    auto fail = [&c](int result) {
        c.properties.remove("initializing");
        c.properties.setInt("initialized", 0);
        return result;
    };
    // Only a call with no run pending resets and sends; after a pending result the next call waits
    // again without resending.
    if (c.number("initializing") == 0) {
        // A new run starts from defaults, but keeps what names this client and its profiles.
        std::map<std::string, Item> kept;
        for (const char* key : {"name", "profiles", "defaultprofile", "profiles.json"})
            if (const Item* p = c.properties.find(key)) kept[key] = *p;
        c.reset();
        // Reset put every property back to its default, so "opened" is set to 1 again for isOpen
        // to keep holding.
        c.properties.setInt("opened", 1);
        c.properties.setInt("initializing", 1);
        for (auto& [key, p] : kept) c.properties.set(key, p.type, p.value);
        // "local" defaults to 0; filter refuses to send while it is 1.
        c.properties.setInt("local", int(IntOption(options, "local", 0)));
        if (!c.commandText("initialize", WithOptions(kInitializeDefaults, options))) return fail(-1);
    }

    auto w = c.waitFor(timeout, start, [&c] { return c.number("initialized") == 1; });
    if (w.pump < 0) return fail(w.pump);
    if (w.errorEvent) {
        c.error = w.errorText;
        return fail(-1);
    }
    if (c.number("initialized") != 1) {
        // With a zero timeout "initializing" stays set, so the next call resumes waiting.
        if (timeout < 1) return 0;
        c.error = Text::kConnectionTimedOut;
        return fail(-1);
    }
    c.properties.remove("initializing");
    return 1;
}

int Context::done(const std::string& options) {
    Impl* state = OpenedState(*this, impl_.get());
    if (!state) return -1;
    Impl& c = *state;
    long timeout = long(IntOption(options, "timeout", kDoneTimeoutUs));
    auto start = Impl::Clock::now();
    // keepalive is sent only for the exact value "1"; any other value, or none, sends empty text.
    std::string text = FindOption(options, "keepalive") == std::optional<std::string>("1") ? "keepalive=1" : "";

    // No run to end: busy while initialize is pending, otherwise success at once with nothing
    // sent.
    if (c.number("initialized") != 1) {
        if (c.number("initializing") == 1) {
            c.error = Text::kBusy;
            return 0;
        }
        c.properties.remove("flushing");
        return 1;
    }
    // Set before sending, so a call after a pending result waits instead of sending done twice; it
    // also makes initialize report busy.
    if (c.number("flushing") != 1) {
        c.properties.setInt("flushing", 1);
        if (!c.commandText("done", text)) {
            c.properties.remove("flushing");
            return -1;
        }
    }
    auto w = c.waitFor(timeout, start, [&c] { return c.number("initialized") == 0; });
    if (w.pump < 0 || w.errorEvent) {
        c.properties.remove("flushing");
        if (w.errorEvent) c.error = w.errorText;
        return w.pump < 0 ? w.pump : -1;
    }
    if (c.number("initialized") == 1) {
        // With a zero timeout "flushing" stays set for the next call; a real timeout clears it and
        // fails.
        if (timeout < 1) return 0;
        c.properties.remove("flushing");
        c.error = Text::kTimedOut;
        return -1;
    }
    c.properties.remove("flushing");
    return 1;
}

bool Context::close() {
    if (!impl_) return false;
    Impl& c = *impl_;
    // Ends a running session with done's defaults (up to 1 s); done's result does not affect what
    // close returns.
    if (isOpen()) done();
    c.error.clear();
    bool closed = c.device && c.device->close();
    // A closed context must not look opened to the next open.
    c.reset();
    return closed;
}

bool Context::frequency(float value) {
    if (!impl_) return false;
    impl_->error.clear();
    return impl_->command("frequency", TypeId::Float, &value, sizeof(value));
}

bool Context::createTracker(uint32_t id, const std::string& type, const std::string& name,
                            const std::string& options) {
    if (!impl_) return false;
    impl_->error.clear();
    // An empty name falls back to the id: id 5, type "rigid" and no name give "id=5 type=rigid
    // name=5".
    std::string text = "id=" + std::to_string(id) + " type=" + type + " name=" +
                       (name.empty() ? std::to_string(id) : name);
    return impl_->commandText("createtracker", WithOptions(text, options));
}

bool Context::destroyTracker(uint32_t id) {
    if (!impl_) return false;
    impl_->error.clear();
    return impl_->commandText("destroytracker", "id=" + std::to_string(id));
}

bool Context::assignMarkers(const std::vector<MarkerInfo>& markers) {
    if (!impl_) return false;
    impl_->error.clear();
    if (markers.empty()) {
        impl_->error = Text::kEmptyMarkerList;
        return false;
    }
    std::string text;
    // All markers go in one command, each as tid, mid and name words followed by its own options,
    // e.g. "tid=1 mid=0 name=0 tid=1 mid=1 name=tip".
    for (const MarkerInfo& m : markers) {
        if (!text.empty()) text += " ";
        text += WithOptions("tid=" + std::to_string(m.trackerId) + " mid=" + std::to_string(m.id) +
                                " name=" + (m.name.empty() ? std::to_string(m.id) : m.name),
                            m.options);
    }
    return impl_->commandText("assignmarker", text);
}

bool Context::filter(int period, const std::string& name, const std::string& options) {
    if (!impl_) return false;
    impl_->error.clear();
    // Refused when the run was initialised with local=1.
    if (impl_->number("local") == 1) {
        impl_->error = Text::kLocalFilterUnavailable;
        return false;
    }
    return impl_->commandText("filter",
                              WithOptions("filter=" + name + " period=" + std::to_string(period), options));
}

const Item* Context::nextEvent(long timeoutUs) {
    if (!impl_ || !impl_->device) return nullptr;
    Impl& c = *impl_;
    c.error.clear();
    // Pumps only when nothing is queued; a pump stops as soon as an event is queued.
    if (c.events.empty()) c.pump(timeoutUs);
    if (c.events.empty()) return nullptr;
    // Moved into current, which the returned pointer refers to until the next call overwrites it.
    c.current = std::move(c.events.front());
    c.events.pop_front();
    return &c.current;
}

}  // namespace OWL
