// Property defaults and merging.
#include "owl/properties.h"

#include "owl/options.h"

namespace OWL {
namespace {

constexpr float kDefaultMaxFrequency = 960.0f;  // the server's usual top rate until it says otherwise
const std::vector<float> kDefaultPose = {0, 0, 0, 1, 0, 0, 0};  // position, then orientation w, x, y, z

// A server's "initialized=3e9" or "=nan" names no state at all: such values read as 0.
int FloatToInt(float value) {
    constexpr float kLimit = 2147483648.0f;  // 2^31, exactly representable
    // The negated test also sends NaN to 0. -2^31 is allowed, but 2^31 is above INT_MAX and is
    // not, so 3e9 reads as 0.
    if (!(value >= -kLimit && value < kLimit)) return 0;
    // Truncates toward zero: 1.9 gives 1 and -1.5 gives -1.
    return int(value);
}

}  // namespace

void Properties::setDefaults() {
    using Ints = std::vector<int32_t>;
    using Floats = std::vector<float>;
    // What the server set during an earlier run or connection ("slave" among it) ends here.
    map_.clear();
    set("opened", TypeId::Int, Ints{0});
    set("initialized", TypeId::Int, Ints{0});
    set("streaming", TypeId::Int, Ints{0});
    set("name", TypeId::Text, std::string());
    set("profile", TypeId::Text, std::string());
    set("local", TypeId::Int, Ints{0});
    set("systemtimebase", TypeId::Int, Ints{0, 0});
    set("timebase", TypeId::Int, Ints{0, 0});
    set("maxfrequency", TypeId::Float, Floats{kDefaultMaxFrequency});
    set("systemfrequency", TypeId::Float, Floats{0});
    set("frequency", TypeId::Float, Floats{0});
    set("scale", TypeId::Float, Floats{0});
    set("systempose", TypeId::Float, kDefaultPose);
    set("pose", TypeId::Float, kDefaultPose);
    set("options", TypeId::Text, std::string());
    set("systemcameras", TypeId::Cameras, std::vector<Camera>());
    set("cameras", TypeId::Cameras, std::vector<Camera>());
    set("markers", TypeId::Int, Ints{0});
    set("markerinfo", TypeId::MarkerInfo, std::vector<MarkerInfo>());
    set("trackers", TypeId::Int, Ints());
    set("trackerinfo", TypeId::TrackerInfo, std::vector<TrackerInfo>());
    set("filters", TypeId::Text, std::string());
    set("filterinfo", TypeId::FilterInfo, std::vector<FilterInfo>());
    set("deviceinfo", TypeId::DeviceInfo, std::vector<DeviceInfo>());
    set("profiles", TypeId::Text, std::string());
    set("defaultprofile", TypeId::Text, std::string());
    set("profiles.json", TypeId::Text, std::string());
}

// The pointer stays valid across later insertions and even when set overwrites the entry; only
// remove or setDefaults end it.
const Item* Properties::find(const std::string& name) const {
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : &it->second;
}

int Properties::number(const std::string& name) const {
    const Item* p = find(name);
    if (!p) return 0;
    // Both the stored value and the declared type must agree: an Int property holding floats reads
    // 0. The default maxfrequency reads 960.
    if (auto* ints = p->get<std::vector<int32_t>>(); ints && p->type == TypeId::Int)
        return ints->empty() ? 0 : ints->front();
    if (auto* floats = p->get<std::vector<float>>(); floats && p->type == TypeId::Float)
        return floats->empty() ? 0 : FloatToInt(floats->front());
    return 0;
}

void Properties::set(const std::string& name, uint16_t type, Value value) {
    // Creates the entry or overwrites type, name and value together.
    Item& p = map_[name];
    p.type = type;
    p.name = name;
    p.value = std::move(value);
}

void Properties::setInt(const std::string& name, int value) { set(name, TypeId::Int, std::vector<int32_t>{value}); }

bool Properties::merge(const std::string& key, const std::string& value, std::ostream& warnings) {
    // Both lists are parsed because any integer also parses as a float. "1,2" gives two of each
    // and becomes Int unless the property is already Float; "0.5" gives no ints and becomes Float;
    // "1,2.5" becomes Float.
    auto ints = ParseIntList(value);
    auto floats = ParseFloatList(value);
    const Item* current = find(key);
    uint16_t type = current ? current->type : TypeId::Empty;
    // Text the number parsers reject, such as "abc", becomes Text; an existing Text property stays
    // Text even for "3".
    if ((ints.empty() && floats.empty()) || type == TypeId::Text) {
        set(key, TypeId::Text, value);
    } else if (type == TypeId::Float || floats.size() > ints.size()) {
        set(key, TypeId::Float, std::move(floats));
    } else if (!current || type == TypeId::Int) {
        set(key, TypeId::Int, std::move(ints));
    } else {
        // Reached when an existing property of another type, such as Cameras, gets integers:
        // "cameras" with "1" warns and is left unchanged.
        warnings << "warning: " << key << ": failed to set property: " << value << "\n";
        return false;
    }
    return true;
}

}  // namespace OWL
