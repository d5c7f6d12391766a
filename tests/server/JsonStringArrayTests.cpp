#include "server/JsonStringArray.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ovrin::server {
// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace json_string_array_tests {

// What the JSON library says: one array whose elements are all strings.
bool libraryAccepts(const std::string& text) {
    try {
        const auto parsed = nlohmann::json::parse(text);
        if (!parsed.is_array()) {
            return false;
        }
        for (const auto& element : parsed) {
            if (!element.is_string()) {
                return false;
            }
        }
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

struct Case {
    const char* what;
    std::string text;
    bool accepted;
};

class JsonStringArrayTest : public ::testing::TestWithParam<Case> {};

// Each case is also judged by the JSON library, so the check can neither let through a text the
// client's parser refuses nor refuse what the server's own encoder wrote.
TEST_P(JsonStringArrayTest, AgreesWithTheJsonLibrary) {
    const Case& c = GetParam();
    EXPECT_EQ(isJsonStringArray(c.text), c.accepted) << c.what;
    EXPECT_EQ(libraryAccepts(c.text), c.accepted) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringArrayTest,
    ::testing::Values(
        Case{"empty array", "[]", true}, Case{"spaced", " [ \"a\" ,\t\"b\"\r\n] ", true},
        Case{"encoder output", nlohmann::json(std::vector<std::string>{"NASA", "Café", "😀", "a\"b\\c\x01"}).dump(),
             true},
        Case{"escapes", R"(["\" \\ \/ \b \f \n \r \t \u00e9 \uD83D\uDE00"])", true}, Case{"nothing", "", false},
        Case{"unclosed", R"(["a")", false}, Case{"unterminated string", R"(["a])", false},
        Case{"trailing comma", R"(["a",])", false}, Case{"leading comma", R"([,"a"])", false},
        Case{"missing comma", R"(["a" "b"])", false}, Case{"number", R"(["a",1])", false},
        Case{"null", R"([null])", false}, Case{"nested array", R"([["a"]])", false},
        Case{"object", R"({"a":"b"})", false}, Case{"bare string", R"("a")", false},
        Case{"trailing text", R"(["a"]x)", false}, Case{"two arrays", R"([][])", false},
        Case{"raw control character", "[\"a\tb\"]", false}, Case{"NUL", std::string("[\"a\0b\"]", 7), false},
        Case{"unknown escape", R"(["\x"])", false}, Case{"short unicode escape", R"(["\u12"])", false},
        Case{"lone high surrogate", R"(["\uD83D"])", false}, Case{"lone low surrogate", R"(["\uDE00"])", false},
        Case{"reversed pair", R"(["\uDE00\uD83D"])", false}, Case{"stray continuation byte", "[\"\x80\"]", false},
        Case{"overlong", "[\"\xC0\xAF\"]", false}, Case{"overlong three bytes", "[\"\xE0\x80\xAF\"]", false},
        Case{"encoded surrogate", "[\"\xED\xA0\x80\"]", false}, Case{"past U+10FFFF", "[\"\xF4\x90\x80\x80\"]", false},
        Case{"cut sequence", "[\"\xE2\x82\"]", false}, Case{"largest code point", "[\"\xF4\x8F\xBF\xBF\"]", true}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace json_string_array_tests
}  // namespace ovrin::server
