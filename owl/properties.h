// The context's named properties: defaults, typed values and the merging rules for
// the key=value words the server sends.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "owl/item.h"

namespace OWL {

class Properties {
public:
    // Only the default properties, each with its default value.
    void setDefaults();

    const Item* find(const std::string& name) const;
    // Numeric read: first element of an int or float array, 0 otherwise, when absent or
    // when the float is out of the int range or not a number.
    int number(const std::string& name) const;
    void set(const std::string& name, uint16_t type, Value value);
    void setInt(const std::string& name, int value);
    void remove(const std::string& name) { map_.erase(name); }

    // One key=value word of an "initialize" or "done" text; false (with a warning on
    // the stream) when the value does not fit the property.
    bool merge(const std::string& key, const std::string& value, std::ostream& warnings);

private:
    std::map<std::string, Item> map_;
};

}  // namespace OWL
