// The settings store: key resolution, the two layers, setters, removal and Dump.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qarnix/settings.h"
#include "settings/default_settings.h"
#include "settings/settings_json.h"
#include "settings/settings_key.h"
#include "settings/settings_resolver.h"
#include "settings/vr_settings_impl.h"
#include "tests/settings/log_capture.h"

namespace qarnix {
namespace {

using nlohmann::json;
using T = KeyTokenType;

// Every Open and every Separator is preceded by a Name token, empty when no text stands there:
// "a[2]/b" gets an empty Name between Close and the Separator, and "[0]" starts with one, while a
// trailing slash as in "a/" adds no Name after it.
TEST(SettingsKey, Tokenises) {
    struct Case {
        const char* key;
        std::vector<KeyToken> tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"IPD", {{T::Name, "IPD"}}},
        {"Rendering/IPD", {{T::Name, "Rendering"}, {T::Separator, ""}, {T::Name, "IPD"}}},
        {"/a", {{T::Name, ""}, {T::Separator, ""}, {T::Name, "a"}}},
        {"a/", {{T::Name, "a"}, {T::Separator, ""}}},
        {"a[2]", {{T::Name, "a"}, {T::Open, ""}, {T::Index, "2"}, {T::Close, ""}}},
        {"a[2]b", {{T::Name, "a"}, {T::Open, ""}, {T::Index, "2"}, {T::Close, ""}, {T::Name, "b"}}},
        {"a[2]/b",
         {{T::Name, "a"}, {T::Open, ""}, {T::Index, "2"}, {T::Close, ""}, {T::Name, ""}, {T::Separator, ""},
          {T::Name, "b"}}},
        {"[0]", {{T::Name, ""}, {T::Open, ""}, {T::Index, "0"}, {T::Close, ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(TokenizeSettingsKey(c.key), c.tokens) << c.key;
}

// One document, many keys: what each resolves to without creation.
TEST(SettingsResolver, FindsOnATableOfKeys) {
    // The document holds an empty-named member at the top, an empty-named member inside an array
    // element and a string value, so the table can show how empty names and non-object values
    // resolve.
    const json doc = json::parse(R"({
        "Rendering": {"IPD": 63.0},
        "a": [10, {"b": 5, "": 7}, [1, 2]],
        "": {"x": 1},
        "s": "text"
    })");
    struct Case {
        const char* key;
        const char* expected;  // dumped value, or nullptr when the key does not resolve
    };
    // "Rendering/" resolves like "Rendering" because a trailing separator adds no further name,
    // while "Rendering//IPD" fails since the empty name between the slashes must be a member of
    // Rendering.
    const Case cases[] = {
        {"Rendering/IPD", "63"},
        {"Rendering", "{\"IPD\": 63}"},
        {"Rendering/", "{\"IPD\": 63}"},
        {"Rendering/Missing", nullptr},
        {"Missing/IPD", nullptr},
        {"s/x", nullptr},         // a string has no members
        {"a[0]", "10"},
        {"a[1]b", "5"},           // a name straight after "]" is a member of the element
        {"a[1]/", "7"},           // a slash after "]" looks up the member with the empty name
        {"a[1]/b", nullptr},      // ... and then "b" inside it (7 has none)
        {"a[2][1]", nullptr},     // "[" adds an empty name first, and an array has no members
        {"a[3]", nullptr},        // past the end
        {"a[-1]", nullptr},       // negative
        {"a[-0]", "10"},          // minus zero is zero
        {"a[]", nullptr},         // no digits
        {"a[x]", nullptr},
        {"a[1x]b", "5"},          // leading digits are the index
        {"a[99999999999]", nullptr},
        {"/x", "1"},              // leading slash: the member with the empty name
        {"Rendering//IPD", nullptr},
    };
    for (const Case& c : cases) {
        // FindSetting returns a pointer into doc or null; values are compared through their dump,
        // so 63.0 appears in the writer's form 63.
        const json* v = FindSetting(doc, c.key);
        if (c.expected == nullptr) {
            EXPECT_EQ(v, nullptr) << c.key;
        } else {
            ASSERT_NE(v, nullptr) << c.key;
            EXPECT_EQ(DumpSettingsJson(*v), c.expected) << c.key;
        }
    }
    // The empty key names the whole layer.
    EXPECT_EQ(FindSetting(doc, ""), &doc);
}

// The same element reached two ways: "a[0]b" reads member b of the element, while "a[0]/b" first
// needs the empty-named member, which this element lacks.
TEST(SettingsResolver, SlashAfterBracketFailsWithoutEmptyMember) {
    const json doc = json::parse(R"({"a": [{"b": 1}]})");
    EXPECT_NE(FindSetting(doc, "a[0]b"), nullptr);
    EXPECT_EQ(FindSetting(doc, "a[0]/b"), nullptr);
}

// FindOrCreateSetting builds every missing level and returns the slot to fill; arrays are padded
// with null up to the index, and a value of the wrong kind on the path is replaced.
TEST(SettingsResolver, CreatesWhenSetting) {
    struct Case {
        const char* start;
        const char* key;
        const char* after;  // the layer after creating the key and storing true
    };
    const Case cases[] = {
        {"null", "Tracking/Yei/PortName", R"({"Tracking": {"Yei": {"PortName": true}}})"},
        {"null", "a[2]", R"({"a": [null, null, true]})"},
        {"{\"a\": [1]}", "a[2]", R"({"a": [1, null, true]})"},
        {"{\"a\": 5}", "a/b", R"({"a": {"b": true}})"},     // a number is replaced by an object
        {"{\"a\": {\"x\": 1}}", "a[1]", R"({"a": [null, true]})"},  // an object is replaced by an array
        {"null", "a[1]b", R"({"a": [null, {"b": true}]})"},
        {"null", "a[0]/b", R"({"a": [{"": {"b": true}}]})"},
        {"[1, 2]", "[1]", R"({"": [null, true]})"},
        {"{\"a\": 1}", "", "true"},
    };
    for (const Case& c : cases) {
        json layer = json::parse(c.start);
        // For "[1]" on the array [1, 2], the leading empty name needs an object at the root, so
        // the array is discarded and {"": [null, true]} is built.
        json* v = FindOrCreateSetting(layer, c.key);
        ASSERT_NE(v, nullptr) << c.key;
        *v = true;
        EXPECT_EQ(DumpSettingsJson(layer), c.after) << c.key;
    }
}

// Each key would need new members before reaching its bad index; the unchanged dump shows creation
// is refused as a whole and leaves no partly built path such as an empty x.
TEST(SettingsResolver, BadIndexChangesNothing) {
    for (const char* key : {"x/y[-1]", "x/y[]", "x[a]/z", "x/y[99999999999]"}) {
        json layer = json::parse(R"({"a": 1})");
        EXPECT_EQ(FindOrCreateSetting(layer, key), nullptr) << key;
        EXPECT_EQ(DumpSettingsJson(layer), R"({"a": 1})") << key;
    }
}

TEST(SettingsResolver, CreationIsBoundedInElementsAndDepth) {
    // The loop runs kMaxSettingsNesting + 1 times, so the key holds kMaxSettingsNesting + 2 names;
    // substr(2) drops one "a/" and leaves kMaxSettingsNesting + 1 names, which is accepted, so the
    // pair pins the exact depth where creation is refused.
    const std::string deep = [] {
        std::string key;
        for (size_t i = 0; i <= kMaxSettingsNesting; ++i) key += "a/";
        return key + "z";
    }();
    // Element counts traced against a limit of 65536 added elements: "l[65537]" grows l from 2 to
    // 65538, adding exactly 65536, and passes, while "l[65538]" adds one more and is refused;
    // "b[40000][30000]" adds 40001 plus 30001 in one set and is refused, and "l[1][65535]" adds
    // 65536 in the inner array and passes.
    const struct {
        std::string key;
        CreateRefusal refusal;
    } cases[] = {
        {"l[65537]", CreateRefusal::None},  // the existing two elements count
        {"l[65538]", CreateRefusal::TooManyElements},
        {"b[2147483647]", CreateRefusal::TooManyElements},
        {"b[40000][30000]", CreateRefusal::TooManyElements},  // all arrays of one set together
        {"l[1][65535]", CreateRefusal::None},
        {"x[-1]", CreateRefusal::BadIndex},
        {deep, CreateRefusal::TooDeep},
        {deep.substr(2), CreateRefusal::None},
    };
    for (const auto& c : cases) {
        json layer = json::parse(R"({"l": [1, 2]})");
        // The refusal is preset to BadIndex so the rows expecting None or TooDeep show the call
        // writes the out-parameter.
        CreateRefusal refusal = CreateRefusal::BadIndex;
        json* v = FindOrCreateSetting(layer, c.key, &refusal);
        EXPECT_EQ(refusal, c.refusal) << c.key;
        // A pointer comes back exactly when no refusal is reported.
        EXPECT_EQ(v != nullptr, c.refusal == CreateRefusal::None) << c.key;
        if (v == nullptr) {
            EXPECT_EQ(DumpSettingsJson(layer), R"({"l": [1, 2]})") << c.key;
            continue;
        }
        // What a set may create always reads back.
        *v = 1;
        json back;
        // Whatever creation built, once filled, must dump and parse back to an equal value, so
        // what a set may create stays readable.
        EXPECT_TRUE(ParseSettingsJson(DumpSettingsJson(layer).c_str(), &back)) << c.key;
        EXPECT_EQ(back, layer) << c.key;
    }
}

// Each byte sequence is checked two ways: by IsValidUtf8 directly and by writing it as a JSON
// string and parsing the result.
TEST(SettingsJson, Utf8Validation) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"plain", true},          {"\xc3\xa9t\xc3\xa9", true}, {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true}, {"\xf4\x8f\xbf\xbf", true}, {"\x80", false},
        {"\xc3", false},         {"\xc0\xaf", false},           {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xf5\x80\x80\x80", false},
        {"\xe2\x82", false},     {"a\xff" "b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
        // The writer's output parses exactly when the text is valid.
        json parsed;
        EXPECT_EQ(ParseSettingsJson(DumpSettingsJson(json(c.text)).c_str(), &parsed), c.valid) << c.text;
    }
}

// Each row starts from the same layer; removing an element shifts later ones down, so "l[1]"
// leaves [1, 3], "a/" removes a because the trailing slash adds no name, and a missing member, an
// index past the end or the empty key report false and leave the layer unchanged.
TEST(SettingsResolver, RemovesMembersAndElements) {
    struct Case {
        const char* key;
        bool removed;
        const char* after;
    };
    const Case cases[] = {
        {"a/b", true, R"({"a": {"c": 2}, "l": [1, 2, 3]})"},
        {"l[1]", true, R"({"a": {"b": 1, "c": 2}, "l": [1, 3]})"},
        {"a", true, R"({"l": [1, 2, 3]})"},
        {"a/", true, R"({"l": [1, 2, 3]})"},
        {"a/x", false, R"({"a": {"b": 1, "c": 2}, "l": [1, 2, 3]})"},
        {"l[3]", false, R"({"a": {"b": 1, "c": 2}, "l": [1, 2, 3]})"},
        {"", false, R"({"a": {"b": 1, "c": 2}, "l": [1, 2, 3]})"},
    };
    for (const Case& c : cases) {
        json layer = json::parse(R"({"a": {"b": 1, "c": 2}, "l": [1, 2, 3]})");
        EXPECT_EQ(RemoveSettingAt(layer, c.key), c.removed) << c.key;
        EXPECT_EQ(DumpSettingsJson(layer), c.after) << c.key;
    }
}

// log_ is declared before settings_, so it is constructed first and destroyed last and sees
// everything the store logs.
class SettingsStoreTest : public ::testing::Test {
protected:
    test::LogCapture log_;
    VRSettingsImpl settings_;
};

// The source returned by each getter tells which layer answered; removing the user value uncovers
// the default again, and a second removal finds nothing to remove.
TEST_F(SettingsStoreTest, UserLayerOverridesDefaultsUntilRemoved) {
    ASSERT_EQ(settings_.LoadDefaults(R"({"Rendering": {"IPD": 63.0}})"), VRSettingsError_None);
    float ipd = 0;
    EXPECT_EQ(settings_.GetFloat("Rendering/IPD", &ipd), SettingSource_Default);
    EXPECT_EQ(ipd, 63.0f);
    settings_.SetFloat("Rendering/IPD", 64.0f);
    EXPECT_EQ(settings_.GetFloat("Rendering/IPD", &ipd), SettingSource_User);
    EXPECT_EQ(ipd, 64.0f);
    EXPECT_TRUE(settings_.RemoveSetting("Rendering/IPD"));
    EXPECT_EQ(settings_.GetFloat("Rendering/IPD", &ipd), SettingSource_Default);
    EXPECT_EQ(ipd, 63.0f);
    EXPECT_FALSE(settings_.RemoveSetting("Rendering/IPD"));
}

// Every user value has a kind its getter cannot use: a number for a bool, a string for an int, a
// bool for a float, a number for a string and three elements where Float4 needs four; each getter
// then reads the default layer instead.
TEST_F(SettingsStoreTest, WronglyTypedUserValueLetsDefaultShowThrough) {
    ASSERT_EQ(settings_.LoadDefaults(R"({"b": true, "i": 7, "f": 1.5, "s": "def", "v": [1, 2, 3, 4]})"),
              VRSettingsError_None);
    ASSERT_EQ(settings_.LoadJson(R"({"b": 1, "i": "7", "f": false, "s": 3, "v": [1, 2, 3]})"),
              VRSettingsError_None);
    bool b = false;
    int32_t i = 0;
    float f = 0;
    char s[kSettingsStringSize] = {};
    float v[4] = {};
    EXPECT_EQ(settings_.GetBool("b", &b), SettingSource_Default);
    EXPECT_EQ(settings_.GetInt32("i", &i), SettingSource_Default);
    EXPECT_EQ(settings_.GetFloat("f", &f), SettingSource_Default);
    EXPECT_EQ(settings_.GetString("s", s), SettingSource_Default);
    EXPECT_EQ(settings_.GetFloat4("v", v), SettingSource_Default);
    EXPECT_TRUE(b);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 1.5f);
    EXPECT_STREQ(s, "def");
    EXPECT_EQ(v[3], 4.0f);
}

TEST_F(SettingsStoreTest, TypedGettersReadTheUserLayer) {
    ASSERT_EQ(settings_.LoadJson(R"({"b": false, "i": 2.9, "n": -2.9, "big": 1e12, "f": 0.25, "s": "Yei",
                                     "v": [0.5, "x", 2, -1]})"),
              VRSettingsError_None);
    // Outputs start at values the getters must overwrite, so a missed write shows up in the checks
    // below.
    bool b = true;
    int32_t i = 0, n = 0, big = 0;
    float f = 0;
    char s[kSettingsStringSize] = {};
    float v[4] = {9, 9, 9, 9};
    EXPECT_EQ(settings_.GetBool("b", &b), SettingSource_User);
    EXPECT_EQ(settings_.GetInt32("i", &i), SettingSource_User);
    EXPECT_EQ(settings_.GetInt32("n", &n), SettingSource_User);
    EXPECT_EQ(settings_.GetInt32("big", &big), SettingSource_User);
    EXPECT_EQ(settings_.GetFloat("f", &f), SettingSource_User);
    EXPECT_EQ(settings_.GetString("s", s), SettingSource_User);
    EXPECT_EQ(settings_.GetFloat4("v", v), SettingSource_User);
    EXPECT_FALSE(b);
    EXPECT_EQ(i, 2);    // truncated toward zero
    EXPECT_EQ(n, -2);
    EXPECT_EQ(big, INT32_MAX);  // clamped rather than undefined
    EXPECT_EQ(f, 0.25f);
    EXPECT_STREQ(s, "Yei");
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 0.0f);  // not a number
    EXPECT_EQ(v[2], 2.0f);
    EXPECT_EQ(v[3], -1.0f);
}

TEST_F(SettingsStoreTest, MissingKeysWarnPerTypeAndLeaveOutputs) {
    struct Case {
        const char* type;
        SettingSource (*get)(VRSettingsImpl&);
    };
    // Each lambda starts its output at a known value and checks it is untouched after the miss,
    // while the loop checks the source and the warning, whose text starts with the getter's type
    // name.
    const Case cases[] = {
        {"Bool", [](VRSettingsImpl& s) { bool b = true; auto r = s.GetBool("No/Key", &b); EXPECT_TRUE(b); return r; }},
        {"Int32", [](VRSettingsImpl& s) { int32_t i = 5; auto r = s.GetInt32("No/Key", &i); EXPECT_EQ(i, 5); return r; }},
        {"Float", [](VRSettingsImpl& s) { float f = 5; auto r = s.GetFloat("No/Key", &f); EXPECT_EQ(f, 5); return r; }},
        {"String", [](VRSettingsImpl& s) { char c[4] = "abc"; auto r = s.GetString("No/Key", c); EXPECT_STREQ(c, "abc"); return r; }},
        {"Float4", [](VRSettingsImpl& s) { float v[4] = {1, 2, 3, 4}; auto r = s.GetFloat4("No/Key", v); EXPECT_EQ(v[3], 4); return r; }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.get(settings_), SettingSource_NotSet) << c.type;
        EXPECT_TRUE(log_.Has("WARNING", "Settings", std::string(c.type) + " Setting for \"No/Key\" has not been set."))
            << c.type << "\n" << log_.All();
    }
}

TEST_F(SettingsStoreTest, SettersCreateAndReplace) {
    // The sets with a negative index and a null string store nothing; the others build their
    // paths, List gets two null pads before index 2, and the dump lists members sorted by name.
    settings_.SetString("Tracking/Yei/PortName", "/dev/ttyACM0");
    settings_.SetBool("List[2]", true);
    settings_.SetInt32("Tracking/HmdRigidId", 3);
    settings_.SetFloat("Rendering/IPD", 64.5f);
    settings_.SetInt32("Bad[-1]", 1);
    settings_.SetString("Tracking/Yei/PortName2", nullptr);
    EXPECT_EQ(settings_.DumpUserLayer(),
              R"({"List": [null, null, true], "Rendering": {"IPD": 64.5}, )"
              R"("Tracking": {"HmdRigidId": 3, "Yei": {"PortName": "/dev/ttyACM0"}}})");
    // The defaults layer is never touched by setters.
    EXPECT_TRUE(settings_.DefaultsLayer().is_null());
}

TEST_F(SettingsStoreTest, NullKeysNameNothing) {
    // The user layer is a bare boolean; a null key reads, writes and removes nothing, so the dump
    // still shows true.
    ASSERT_EQ(settings_.LoadJson("true"), VRSettingsError_None);
    bool b = false;
    EXPECT_EQ(settings_.GetBool(nullptr, &b), SettingSource_NotSet);
    EXPECT_FALSE(b);
    settings_.SetBool(nullptr, false);
    EXPECT_FALSE(settings_.RemoveSetting(nullptr));
    EXPECT_EQ(settings_.DumpUserLayer(), "true");
    // The empty key, by contrast, is the whole layer.
    EXPECT_EQ(settings_.GetBool("", &b), SettingSource_User);
    EXPECT_TRUE(b);
}

TEST_F(SettingsStoreTest, GetStringStaysWithinItsBuffer) {
    const std::string longValue(1000, 'x');
    settings_.SetString("Long", longValue.c_str());
    // The unsized form writes at most kSettingsStringSize bytes.
    char guarded[kSettingsStringSize + 16];
    std::memset(guarded, '#', sizeof guarded);
    EXPECT_EQ(settings_.GetString("Long", guarded), SettingSource_User);
    // The 1000 characters are cut to kSettingsStringSize - 1 plus the terminator, and the '#'
    // bytes from kSettingsStringSize on show nothing past the buffer size was written.
    EXPECT_EQ(std::strlen(guarded), kSettingsStringSize - 1);
    for (size_t i = kSettingsStringSize; i < sizeof guarded; ++i) EXPECT_EQ(guarded[i], '#') << i;

    char small[8];
    std::memset(small, '#', sizeof small);
    // With a size of 5 the copy is four characters and a terminator, so small[5] keeps its '#'.
    EXPECT_EQ(settings_.GetString("Long", small, 5), SettingSource_User);
    EXPECT_STREQ(small, "xxxx");
    EXPECT_EQ(small[5], '#');
    EXPECT_EQ(settings_.GetString("Long", small, 0), SettingSource_User);  // nothing written
    EXPECT_EQ(small[5], '#');
}

// LastJsonParseError is empty after a successful load, non-empty after a failed one, and a failed
// load keeps the previous layer.
TEST_F(SettingsStoreTest, ParseErrorKeepsLayerAndRecordsReason) {
    ASSERT_EQ(settings_.LoadJson(R"({"a": 1})"), VRSettingsError_None);
    EXPECT_EQ(LastJsonParseError(), "");
    EXPECT_EQ(settings_.LoadJson(R"({"a": 2, })"), VRSettingsError_JsonParse);
    EXPECT_NE(LastJsonParseError(), "");
    EXPECT_EQ(settings_.DumpUserLayer(), R"({"a": 1})");
    EXPECT_EQ(settings_.LoadJson(nullptr), VRSettingsError_JsonParse);
    EXPECT_EQ(LastJsonParseError(), "null input");
    // Comments are accepted; a load replaces the layer, nothing is merged.
    EXPECT_EQ(settings_.LoadJson("// header\n{\"b\": /* two */ 2}"), VRSettingsError_None);
    EXPECT_EQ(LastJsonParseError(), "");
    EXPECT_EQ(settings_.DumpUserLayer(), R"({"b": 2})");
    // A top-level array is accepted as a whole layer too.
    EXPECT_EQ(settings_.LoadJson("[1, 2]"), VRSettingsError_None);
    EXPECT_EQ(settings_.DumpUserLayer(), "[1, 2]");
}

// A 200000-deep array must be rejected, a 301-deep value inside an object is rejected too, and 150
// levels load and dump back identically, so the parser's depth limit lies between these counts.
TEST_F(SettingsStoreTest, DeepNestingIsAParseErrorNotACrash) {
    ASSERT_EQ(settings_.LoadJson(R"({"a": 1})"), VRSettingsError_None);
    // Deep enough to exhaust the stack of any recursive writer.
    constexpr size_t kDepth = 200000;
    const std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');
    EXPECT_EQ(settings_.LoadJson(deep.c_str()), VRSettingsError_JsonParse);
    EXPECT_NE(LastJsonParseError(), "");
    EXPECT_EQ(settings_.DumpUserLayer(), R"({"a": 1})");
    EXPECT_EQ(settings_.LoadJson(("{\"x\": " + std::string(300, '[') + std::string(300, ']') + "}").c_str()),
              VRSettingsError_JsonParse);
    // Ordinary documents nest a few levels; a couple of hundred stay fine.
    const std::string fine = std::string(150, '[') + std::string(150, ']');
    EXPECT_EQ(settings_.LoadJson(fine.c_str()), VRSettingsError_None);
    EXPECT_EQ(settings_.DumpUserLayer(), fine);
}

TEST_F(SettingsStoreTest, DumpWritesCompactSortedText) {
    ASSERT_EQ(settings_.LoadJson(R"({"b": [1, 2.5, "q\"\\\n\t\u0001"], "a": {"z": null, "y": true},
                                     "c": 63.0, "d": 0.2, "e": -1, "f": 12345678901, "g": {}, "h": []})"),
              VRSettingsError_None);
    const std::string expected =
        R"({"a": {"y": true, "z": null}, "b": [1, 2.5, "q\"\\\n\t\u0001"], "c": 63, "d": 0.20000000000000001, )"
        R"("e": -1, "f": 12345678901, "g": {}, "h": []})";
    uint64_t size = 0;
    // With only a size pointer, Dump reports the length needed including the terminator, here
    // expected.size() + 1; the next call fills a buffer of that size.
    EXPECT_EQ(settings_.Dump(nullptr, &size), VRSettingsError_None);
    EXPECT_EQ(size, expected.size() + 1);
    // Filling with '#' shows the last byte is really written as the terminator.
    std::string buffer(size, '#');
    EXPECT_EQ(settings_.Dump(buffer.data(), nullptr), VRSettingsError_None);
    EXPECT_EQ(buffer.back(), '\0');
    EXPECT_EQ(buffer.substr(0, size - 1), expected);

    // Null for both the buffer and the size does nothing, returns invalid parameters and logs a
    // warning.
    EXPECT_EQ(settings_.Dump(nullptr, nullptr), VRSettingsError_InvalidParameters);
    EXPECT_TRUE(log_.Has("WARNING", "Settings",
                         "qarnix::VRSettingsImpl::Dump was called with both parameters set to NULL, causing it to do "
                         "nothing."));
}

TEST_F(SettingsStoreTest, RefusedSetsChangeNothingAndSayWhy) {
    // Three sets are refused: a text that is not UTF-8, a key that is not UTF-8 and an index that
    // would add too many elements; only the last set changes a, and the dump still parses.
    ASSERT_EQ(settings_.LoadJson(R"({"a": "x"})"), VRSettingsError_None);
    settings_.SetString("a", "caf\xe9");        // Latin-1, not UTF-8
    settings_.SetBool("b\xff", true);
    settings_.SetInt32("big[2147483647]", 1);
    settings_.SetString("a", "caf\xc3\xa9");  // UTF-8 is fine
    EXPECT_EQ(settings_.DumpUserLayer(), "{\"a\": \"caf\xc3\xa9\"}");
    EXPECT_TRUE(log_.Has("WARNING", "Settings", "Setting not set: its key or text is not valid UTF-8."));
    EXPECT_TRUE(log_.Has("WARNING", "Settings",
                         "Setting for \"big[2147483647]\" not set: it would add more than 65536 array elements."));
    nlohmann::json back;
    EXPECT_TRUE(ParseSettingsJson(settings_.DumpUserLayer().c_str(), &back));
}

TEST_F(SettingsStoreTest, DumpOfEmptyStoreIsNull) {
    uint64_t size = 0;
    EXPECT_EQ(settings_.Dump(nullptr, &size), VRSettingsError_None);
    // An empty store dumps as null: four characters plus the terminator give 5.
    EXPECT_EQ(size, 5u);
}

TEST_F(SettingsStoreTest, ErrorStrings) {
    struct Case {
        int32_t error;
        bool known;
        const char* text;
    };
    // Codes 1, 8 and 42 have no text of their own and return false with a shared fallback message;
    // the rest return true with their own text.
    const Case cases[] = {
        {0, true, "Success - no error"},
        {1, false, "Not recognized - no such error exists"},
        {2, true, "Error write failed. Section may not exist in SDK"},
        {3, true, "Error read failed. Variable or section may not exist"},
        {4, true, "Error trying to get an exisiting key with the wrong type"},
        {5, true, "Error in parsing json passed by the user."},
        {6, true, "Error in an internal memory allocation."},
        {7, true, "Function was called with a set of invalid parameters"},
        {8, false, "Not recognized - no such error exists"},
        {9, true, "Error trying to open, read from, or write to a file"},
        {42, false, "Not recognized - no such error exists"},
    };
    for (const Case& c : cases) {
        char buffer[128];
        EXPECT_EQ(settings_.GetErrorString(static_cast<EVRSettingsError>(c.error), buffer, sizeof buffer), c.known);
        EXPECT_STREQ(buffer, c.text) << c.error;
    }
    char tiny[8];
    // An 8-byte buffer holds seven characters and the terminator, so the first message is cut to
    // "Success".
    EXPECT_TRUE(settings_.GetErrorString(VRSettingsError_None, tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "Success");
}

// Spot-checks one value of each type in the built-in default document, then pins its top-level
// names and section sizes, so adding or removing a default key means updating these counts.
TEST_F(SettingsStoreTest, DefaultDocumentHoldsEveryKey) {
    ASSERT_EQ(settings_.LoadDefaults(kDefaultSettingsDocument), VRSettingsError_None);
    float ipd = 0;
    char type[kSettingsStringSize] = {};
    int32_t rigid = 0;
    bool visible = true;
    EXPECT_EQ(settings_.GetFloat("Rendering/IPD", &ipd), SettingSource_Default);
    EXPECT_EQ(ipd, 63.0f);
    EXPECT_EQ(settings_.GetString("HmdTrackingType", type), SettingSource_Default);
    EXPECT_STREQ(type, "Imu");
    EXPECT_EQ(settings_.GetInt32("Tracking/HmdRigidId", &rigid), SettingSource_Default);
    EXPECT_EQ(rigid, -1);
    EXPECT_EQ(settings_.GetBool("Qarnix/IsMainWindowVisible", &visible), SettingSource_Default);
    EXPECT_FALSE(visible);

    const json& d = settings_.DefaultsLayer();
    auto keys = [](const json& object) {
        std::vector<std::string> names;
        // items() visits an object's members in sorted name order, which the expected list
        // follows.
        for (const auto& [k, v] : object.items()) names.push_back(k);
        return names;
    };
    EXPECT_EQ(keys(d), (std::vector<std::string>{"DefaultInputDevice", "HmdSettings", "HmdTrackingType", "Qarnix",
                                                 "Rendering", "SettingsVersion", "Tracking"}));
    EXPECT_EQ(d["Rendering"].size(), 13u);
    EXPECT_EQ(d["Tracking"].size(), 5u);
    EXPECT_EQ(d["Tracking"]["PhaseSpace"].size(), 14u);
    EXPECT_EQ(d["Tracking"]["Yei"].size(), 12u);
    EXPECT_EQ(d["Tracking"]["Ite"].size(), 12u);
    EXPECT_EQ(d["Tracking"]["Fusion"].size(), 6u);
}

TEST_F(SettingsStoreTest, LensMapNamesFamilies) {
    // The lens map is loaded as the user layer; each model name is a top-level key whose string
    // value is its family, and several models share the Rev1 family.
    ASSERT_EQ(settings_.LoadJson(kLensMapDocument), VRSettingsError_None);
    for (auto [model, family] : {std::pair{"Rev1B", "Rev1"}, {"Rev2", "Rev1"}, {"Rev1_C", "Rev1"}, {"Rev3", "Rev3"},
                                 {"RazuduSim", "RazuduSim"}}) {
        char value[kSettingsStringSize] = {};
        EXPECT_EQ(settings_.GetString(model, value), SettingSource_User) << model;
        EXPECT_STREQ(value, family);
    }
}

}  // namespace
}  // namespace qarnix
