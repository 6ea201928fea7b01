// Settings JSON in and out. The writer is our own so that the text is stable
// whatever layout the JSON library prefers.
#include "settings/settings_json.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace qarnix {
namespace {

constexpr const char* kNullInput = "null input";
constexpr const char* kTooDeep = "exceeded maximum nesting depth";

struct TooDeep {};

// The last error is shared by every thread and guarded by the mutex, so the most recent parse from
// any thread wins.
std::mutex g_parseErrorMutex;
std::string g_parseError;

void SetParseError(std::string text) {
    std::lock_guard<std::mutex> lock(g_parseErrorMutex);
    g_parseError = std::move(text);
}

void DumpString(const std::string& text, std::string& out) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
                    // U+2028 and U+2029 end lines in JavaScript; keep them escaped.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
                    // Skips the two continuation bytes that the escape has already stood for.
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
                break;
        }
    }
    out += '"';
}

// %.17g gives enough digits for a double to read back exactly, so 0.1 is written as
// 0.10000000000000001. Infinities and NaN have no JSON form and become null.
void DumpNumber(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    out += buf;
}

// Recurses once per nesting level of the value. Binary and discarded values have no JSON text and
// are written as null.
void Dump(const nlohmann::json& value, std::string& out) {
    using Type = nlohmann::json::value_t;
    char buf[32];
    switch (value.type()) {
        case Type::null:
        case Type::discarded:
        case Type::binary:
            out += "null";
            break;
        case Type::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Type::number_integer:
            // 32 bytes hold any 64-bit integer with its sign and terminator.
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value.get<int64_t>()));
            out += buf;
            break;
        case Type::number_unsigned:
            std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value.get<uint64_t>()));
            out += buf;
            break;
        case Type::number_float:
            DumpNumber(value.get<double>(), out);
            break;
        case Type::string:
            DumpString(value.get_ref<const std::string&>(), out);
            break;
        case Type::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ", ";
                first = false;
                Dump(element, out);
            }
            out += ']';
            break;
        }
        case Type::object: {
            // The object's map keeps its keys sorted.
            out += '{';
            bool first = true;
            // Keys come out in the object's map order and are escaped like strings. The separators
            // ", " and ": " are fixed, so equal values always give equal text.
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ", ";
                first = false;
                DumpString(key, out);
                out += ": ";
                Dump(member, out);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

// The lead byte fixes the sequence length, and the second byte's range is narrowed for E0, ED, F0
// and F4. For example, E0 80 80 fails because 0x80 is below 0xA0. Lead bytes 80 to C1 and F5 to FF
// are refused outright.
bool IsValidUtf8(std::string_view text) {
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;   // overlong
            if (lead == 0xed) high = 0x9f;  // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;   // overlong
            if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
        } else {
            return false;
        }
        // The length is checked before the bytes are read, so a sequence cut off at the end fails
        // instead of reading past the text.
        if (text.size() - i < length || byte(i + 1) < low || byte(i + 1) > high) return false;
        for (size_t k = 2; k < length; ++k)
            if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return false;
        i += length;
    }
    return true;
}

bool ParseSettingsJson(const char* text, nlohmann::json* out) {
    // Clearing first means a successful parse leaves the error text empty.
    SetParseError({});
    if (text == nullptr) {
        SetParseError(kNullInput);
        return false;
    }
    try {
        constexpr bool kAllowExceptions = true;
        constexpr bool kIgnoreComments = true;
        // The parser's callback sees each container as it opens. Throwing TooDeep at the first
        // opening deeper than kMaxSettingsNesting stops the parse before deeper levels are built.
        // TooDeep is not a json exception, so it gets its own catch.
        const auto limitDepth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                               event == nlohmann::json::parse_event_t::array_start;
            if (opens && depth > int(kMaxSettingsNesting)) throw TooDeep{};
            return true;
        };
        *out = nlohmann::json::parse(text, limitDepth, kAllowExceptions, kIgnoreComments);
        return true;
    } catch (const nlohmann::json::exception& e) {
        SetParseError(e.what());
        return false;
    } catch (const TooDeep&) {
        SetParseError(kTooDeep);
        return false;
    }
}

std::string LastJsonParseError() {
    // Returns a copy taken under the lock, so a later parse does not change the caller's string.
    std::lock_guard<std::mutex> lock(g_parseErrorMutex);
    return g_parseError;
}

std::string DumpSettingsJson(const nlohmann::json& value) {
    std::string out;
    Dump(value, out);
    return out;
}

}  // namespace qarnix
