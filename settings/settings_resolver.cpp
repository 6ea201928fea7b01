// The resolver walks the key's tokens with a pending name: a separator or an
// opening bracket steps into the named member, an index into the array element,
// and a name left at the end names the final member.
#include "settings/settings_resolver.h"

#include <optional>
#include <vector>

#include "settings/settings_key.h"

namespace qarnix {
namespace {

using nlohmann::json;

// The last step the walk took, so that removal knows what holds the value.
struct LastStep {
    json* container = nullptr;
    bool isIndex = false;
    std::string name;
    size_t index = 0;
};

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
                pending = token.text;
                break;
            case KeyTokenType::Separator:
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
                break;
        }
    }
    if (pending) current = StepIntoMember(current, *pending, create, true, last);
    return current;
}

bool AllIndicesValid(const std::vector<KeyToken>& tokens) {
    size_t index = 0;
    for (const KeyToken& token : tokens) {
        if (token.type == KeyTokenType::Index && !ParseSettingsIndex(token.text, &index)) return false;
    }
    return true;
}

}  // namespace

const json* FindSetting(const json& layer, const std::vector<KeyToken>& tokens) {
    LastStep last;
    // Without creation the walk only reads.
    return Walk(const_cast<json*>(&layer), tokens, false, &last);
}

const json* FindSetting(const json& layer, const std::string& key) {
    return FindSetting(layer, TokenizeSettingsKey(key));
}

json* FindOrCreateSetting(json& layer, const std::string& key) {
    std::vector<KeyToken> tokens = TokenizeSettingsKey(key);
    // Checked up front so that a bad index leaves no half-built path behind.
    if (!AllIndicesValid(tokens)) return nullptr;
    LastStep last;
    return Walk(&layer, tokens, true, &last);
}

bool RemoveSettingAt(json& layer, const std::string& key) {
    LastStep last;
    if (Walk(&layer, TokenizeSettingsKey(key), false, &last) == nullptr || last.container == nullptr) return false;
    if (last.isIndex) {
        last.container->erase(last.index);
    } else {
        last.container->erase(last.name);
    }
    return true;
}

}  // namespace qarnix
