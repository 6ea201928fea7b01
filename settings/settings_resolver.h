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

// As FindSetting, creating missing objects, members (null) and array elements
// (nulls) on the way. Null, with the layer unchanged, when an index is bad.
nlohmann::json* FindOrCreateSetting(nlohmann::json& layer, const std::string& key);

// Removes the member or array element the key names; false when it does not resolve.
bool RemoveSettingAt(nlohmann::json& layer, const std::string& key);

}  // namespace qarnix
