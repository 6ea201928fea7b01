// Settings documents and key paths: a document is loaded as the user layer (and as the
// defaults), keys from the input are read, set and removed, and whatever the store then
// holds must dump to a text that loads back to the same document.
//
// Input: the document, then optionally a NUL and one operation per line:
// "g<key>" reads the key with every getter, "s<key>=<text>", "i<key>=<n>", "b<key>",
// "f<key>=<x>" set it, "r<key>" removes it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings_json.h"
#include "settings/vr_settings_impl.h"

namespace {

using qarnix::VRSettingsImpl;

void Apply(VRSettingsImpl& store, std::string_view line) {
    if (line.empty()) return;
    const char op = line.front();
    std::string rest(line.substr(1));
    const size_t equals = rest.find('=');
    const std::string key = rest.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : rest.substr(equals + 1);
    switch (op) {
        case 'g': {
            bool b;
            int32_t i;
            float f, f4[4];
            char text[qarnix::kSettingsStringSize];
            store.GetBool(key.c_str(), &b);
            store.GetInt32(key.c_str(), &i);
            store.GetFloat(key.c_str(), &f);
            store.GetString(key.c_str(), text);
            store.GetFloat4(key.c_str(), f4);
            break;
        }
        case 's': store.SetString(key.c_str(), value.c_str()); break;
        case 'i': store.SetInt32(key.c_str(), int32_t(std::strtol(value.c_str(), nullptr, 10))); break;
        case 'b': store.SetBool(key.c_str(), true); break;
        case 'f': store.SetFloat(key.c_str(), std::strtof(value.c_str(), nullptr)); break;
        case 'r': store.RemoveSetting(key.c_str()); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\0');
    const std::string document = input.substr(0, end);
    VRSettingsImpl store;
    store.LoadDefaults(document.c_str());
    store.LoadJson(document.c_str());
    if (end != std::string::npos) {
        std::string_view ops = std::string_view(input).substr(end + 1);
        while (!ops.empty()) {
            const size_t newline = ops.find('\n');
            Apply(store, ops.substr(0, newline));
            ops = newline == std::string_view::npos ? std::string_view() : ops.substr(newline + 1);
        }
    }
    uint64_t dumpSize = 0;
    if (store.Dump(nullptr, &dumpSize) != qarnix::VRSettingsError_None) std::abort();
    std::string dumped(dumpSize, '\0');
    if (store.Dump(dumped.data(), nullptr) != qarnix::VRSettingsError_None) std::abort();
    // What the store holds can always be committed: its text loads back to the same values.
    VRSettingsImpl reloaded;
    if (reloaded.LoadJson(dumped.c_str()) != qarnix::VRSettingsError_None) std::abort();
    nlohmann::json first, second;
    if (!qarnix::ParseSettingsJson(dumped.c_str(), &first) ||
        !qarnix::ParseSettingsJson(reloaded.DumpUserLayer().c_str(), &second) || first != second)
        std::abort();
    return 0;
}
