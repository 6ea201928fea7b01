// Resolves a settings key inside one JSON layer: lookup, lookup with creation, removal.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_key.h"

namespace qarnix {

// The value the key names, or null when the key does not resolve.
const nlohmann::json* FindSetting(const nlohmann::json& layer, const std::string& key);
// The same for a key tokenised once and looked up in several layers.
const nlohmann::json* FindSetting(const nlohmann::json& layer, const std::vector<KeyToken>& tokens);

// Why a key cannot be created; each leaves the layer unchanged.
enum class CreateRefusal { None, BadIndex, TooDeep, TooManyElements };

// A set may add at most this many array elements (nulls up to the index) in all, and
// nest at most as deep as a settings document may: what is stored always loads again.
inline constexpr size_t kMaxCreatedElements = 65536;

// As FindSetting, creating missing objects, members (null) and array elements
// (nulls) on the way. Null, with the layer unchanged and the reason in `refusal`
// when given, when an index is bad or the key reaches too deep or too far.
nlohmann::json* FindOrCreateSetting(nlohmann::json& layer, const std::string& key, CreateRefusal* refusal = nullptr);

// Removes the member or array element the key names; false when it does not resolve.
bool RemoveSettingAt(nlohmann::json& layer, const std::string& key);

}  // namespace qarnix
