// The resolver walks the key's tokens with a pending name: a separator or an
// opening bracket steps into the named member, an index into the array element,
// and a name left at the end names the final member.
#include "settings/settings_resolver.h"

#include <optional>
#include <vector>

#include "settings/settings_json.h"
#include "settings/settings_key.h"

namespace qarnix {
namespace {

using nlohmann::json;

// The last step the walk took, so that removal knows what holds the value.
struct LastStep {
    // Points into the layer and is valid only until the layer changes again.
    json* container = nullptr;
    bool isIndex = false;
    std::string name;
    size_t index = 0;
};

// An existing member is returned even when creating. Otherwise a current value that is not an
// object is replaced by an empty object, which discards what it held. A final member starts as
// null and an intermediate one as an object.
json* StepIntoMember(json* current, const std::string& name, bool create, bool final, LastStep* last) {
    if (current->is_object()) {
        auto it = current->find(name);
        if (it != current->end()) {
            *last = {current, false, name, 0};
            return &*it;
        }
    }
    if (!create) return nullptr;
    if (!current->is_object()) *current = json::object();
    json& member = (*current)[name];
    member = final ? json() : json::object();
    *last = {current, false, name, 0};
    return &member;
}

// Creating pads with nulls up to the index, so an empty array with index 2 becomes [null, null,
// null].
json* StepIntoElement(json* current, size_t index, bool create, LastStep* last) {
    if (current->is_array() && index < current->size()) {
        *last = {current, true, {}, index};
        return &(*current)[index];
    }
    if (!create) return nullptr;
    if (!current->is_array()) *current = json::array();
    while (current->size() <= index) current->push_back(json());
    *last = {current, true, {}, index};
    return &(*current)[index];
}

// Walks the tokens; with `create` the layer must be mutable and every index valid.
json* Walk(json* root, const std::vector<KeyToken>& tokens, bool create, LastStep* last) {
    json* current = root;
    std::optional<std::string> pending;
    for (const KeyToken& token : tokens) {
        switch (token.type) {
            case KeyTokenType::Name:
                // A later Name replaces an unused one; for "a[0]" the Open token steps into "a"
                // before the Index.
                pending = token.text;
                break;
            case KeyTokenType::Separator:
            // An empty pending name, as in "a//b", steps into a member named "".
            case KeyTokenType::Open:
                if (pending) {
                    current = StepIntoMember(current, *pending, create, false, last);
                    pending.reset();
                    if (current == nullptr) return nullptr;
                }
                break;
            case KeyTokenType::Index: {
                size_t index = 0;
                if (!ParseSettingsIndex(token.text, &index)) return nullptr;
                current = StepIntoElement(current, index, create, last);
                if (current == nullptr) return nullptr;
                break;
            }
            case KeyTokenType::Close:
                // Close carries nothing, so "a[0][1]" steps into two elements in turn.
                break;
        }
    }
    // Without a trailing name the walk ends on the last element or member reached.
    if (pending) current = StepIntoMember(current, *pending, create, true, last);
    return current;
}

// Checked up front, walking only what exists, so that a refused key leaves no
// half-built path behind.
CreateRefusal CheckCreation(const json& layer, const std::vector<KeyToken>& tokens) {
    // Mirrors Walk step by step, counting the nesting depth and the array elements that padding
    // would add. The trailing name adds no depth.
    const json* current = &layer;  // null once the path leaves what exists
    bool pending = false;
    std::string name;
    size_t depth = 0;
    size_t created = 0;
    for (const KeyToken& token : tokens) {
        switch (token.type) {
            case KeyTokenType::Name:
                pending = true;
                name = token.text;
                break;
            case KeyTokenType::Separator:
            case KeyTokenType::Open:
                if (pending) {
                    if (++depth > kMaxSettingsNesting) return CreateRefusal::TooDeep;
                    // The default iterator is used only when current is null or not an object, in
                    // which case it is never dereferenced.
                    auto it = current && current->is_object() ? current->find(name) : json::const_iterator();
                    current = current && current->is_object() && it != current->end() ? &*it : nullptr;
                    pending = false;
                }
                break;
            case KeyTokenType::Index: {
                size_t index = 0;
                if (!ParseSettingsIndex(token.text, &index)) return CreateRefusal::BadIndex;
                if (++depth > kMaxSettingsNesting) return CreateRefusal::TooDeep;
                const size_t size = current && current->is_array() ? current->size() : 0;
                if (index >= size) {
                    // For example, an existing array of size 1 with index 4 adds 4 elements, for
                    // indices 1 to 4.
                    created += index + 1 - size;
                    if (created > kMaxCreatedElements) return CreateRefusal::TooManyElements;
                    current = nullptr;
                } else {
                    current = &(*current)[index];
                }
                break;
            }
            case KeyTokenType::Close:
                break;
        }
    }
    return CreateRefusal::None;
}

}  // namespace

// An empty key has no tokens, so the layer itself is returned.
const json* FindSetting(const json& layer, const std::vector<KeyToken>& tokens) {
    LastStep last;
    // Without creation the walk only reads.
    return Walk(const_cast<json*>(&layer), tokens, false, &last);
}

const json* FindSetting(const json& layer, const std::string& key) {
    return FindSetting(layer, TokenizeSettingsKey(key));
}

json* FindOrCreateSetting(json& layer, const std::string& key, CreateRefusal* refusal) {
    std::vector<KeyToken> tokens = TokenizeSettingsKey(key);
    // The refusal is written even on success, as None.
    const CreateRefusal why = CheckCreation(layer, tokens);
    if (refusal != nullptr) *refusal = why;
    if (why != CreateRefusal::None) return nullptr;
    LastStep last;
    // A value that already exists is returned as it is, unchanged.
    return Walk(&layer, tokens, true, &last);
}

bool RemoveSettingAt(json& layer, const std::string& key) {
    LastStep last;
    // last.container stays null when the key resolves to the layer itself, so the root can never
    // be removed.
    if (Walk(&layer, TokenizeSettingsKey(key), false, &last) == nullptr || last.container == nullptr) return false;
    if (last.isIndex) {
        // Erasing an element shifts the later elements down by one.
        last.container->erase(last.index);
    } else {
        last.container->erase(last.name);
    }
    return true;
}

}  // namespace qarnix
