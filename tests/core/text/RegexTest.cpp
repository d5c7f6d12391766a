/*
 * Tests Regex, a wrapper over ICU regular expressions whose ICU error names it reports. A match
 * holds its groups as optional Segments, each with its text and its start and length in UTF-16
 * units and in UTF-8 bytes. Group 0 is the whole match, and a group that took no part is empty.
 * The tests cover flags and Unicode classes, replacement by ICU syntax or by a function, errors,
 * escaping of literal text, the cache of compiled patterns and one instance shared by threads.
 */
#include "core/text/Regex.h"

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ovrin::unicode {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Takes each match's whole text, so lists of matches compare as plain strings.
std::vector<std::string> wholeTexts(const std::vector<Match>& matches) {
    std::vector<std::string> texts;
    for (const Match& match : matches) {
        texts.push_back(match.whole().text);
    }
    return texts;
}

// A marker of a spoken enumeration: realistic use of look-behind, \p classes, inline flags,
// look-ahead and alternative groups of which only one takes part.
constexpr const char* markerPattern =
    R"((?i)(?<![\p{L}\p{N}])(?:(?:and\s+then|and|then|so|okay|ok|well|next|finally)[, ]+)*)"
    R"((?:(?:number|item|step|point)\s+)?(?:(for\s+one|one|two|three|four|five|six|seven|eight|nine|ten|10|[1-9]))"
    R"((?:[,.:]\s+|\s+(?=(?:we|i|you|they|he|she|it)\b))|(first(?:ly)?|second(?:ly)?|third(?:ly)?|fourth|fifth)"
    R"(|sixth|seventh|eighth|ninth|tenth)[,.:]?\s+))";

TEST(Regex, GroupsCarryTextAndOffsetsInBothEncodings) {
    const Regex regex(R"((\p{L}+)@(\p{L}+))");
    const auto match = regex.firstMatch("😀 écrire à zoë@exämple now");
    ASSERT_TRUE(match.has_value());
    // The emoji takes 2 UTF-16 units and 4 bytes, and é and à take one unit but two bytes each, so
    // "zoë" starts at unit 12 and byte 16; ë and ä make each name one byte longer than its unit
    // count.
    EXPECT_EQ(match->whole(), (Segment{"zoë@exämple", {12, 11}, {16, 13}}));
    ASSERT_EQ(match->groups.size(), 3u);
    EXPECT_EQ(match->group(1), (Segment{"zoë", {12, 3}, {16, 4}}));
    EXPECT_EQ(match->group(2), (Segment{"exämple", {16, 7}, {21, 8}}));
    // Only groups 0 to 2 exist; asking past them throws rather than returning an empty group.
    EXPECT_THROW(match->group(3), std::out_of_range);
}

TEST(Regex, AGroupThatTookNoPartDiffersFromAnEmptyOne) {
    const Regex regex("(a)?(b*)c");
    const auto match = regex.firstMatch("xc");
    ASSERT_TRUE(match.has_value());
    // On "xc" the optional (a) took no part and is empty, while b* matched nothing and is present,
    // at offset 1 just before c.
    EXPECT_FALSE(match->group(1).has_value());
    ASSERT_TRUE(match->group(2).has_value());
    EXPECT_EQ(*match->group(2), (Segment{"", {1, 0}, {1, 0}}));
}

TEST(Regex, FindsEveryMarkerWithTheAlternativeThatMatched) {
    const Regex regex(markerPattern);
    // The first marker takes its leading fillers "Okay so" along; its ordinal is group 2, so the
    // cardinal group 1 is empty.
    const auto matches = regex.allMatches("Okay so first we check the logs then second we restart the server.");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].whole().text, "Okay so first ");
    EXPECT_FALSE(matches[0].group(1).has_value());
    EXPECT_EQ(matches[0].group(2)->text, "first");
    EXPECT_EQ(matches[1].whole().text, "then second ");
    EXPECT_EQ(matches[1].group(2)->text, "second");

    // A cardinal needs punctuation and a space after it, or a following pronoun; here "and" is
    // taken into the third match.
    const auto cardinals = regex.allMatches("My list: one, buy milk, two, call the bank and three, book it.");
    ASSERT_EQ(cardinals.size(), 3u);
    EXPECT_EQ(cardinals[2].whole().text, "and three, ");
    EXPECT_EQ(cardinals[2].group(1)->text, "three");
    EXPECT_FALSE(cardinals[2].group(2).has_value());

    // "two chairs" and "one table." have neither that punctuation nor a pronoun after the number,
    // so plain counting words are not markers.
    EXPECT_FALSE(regex.matchesIn("We need two chairs and one table."));
}

TEST(Regex, FlagsInlineOrGivenAndUnicodeClasses) {
    struct Row {
        const char* name;
        const char* pattern;
        Regex::Options options;
        std::string text;
        bool found;
    };
    // Each row goes through both matchesIn and firstMatch, which must agree; note that \b sees a
    // boundary at the apostrophe in "don't", and precomposed é does not match e plus a combining
    // accent.
    const Row rows[] = {
        {"case-sensitive by default", "kubernetes", {}, "Kubernetes", false},
        {"case-insensitive option", "kubernetes", {.caseInsensitive = true}, "Kubernetes", true},
        {"inline case-insensitive flag", "(?i)kubernetes", {}, "KUBERNETES", true},
        {"case folding of accented letters", "(?i)école", {}, "ÉCOLE", true},
        {"^ at text start only by default", "^b", {}, "a\nb", false},
        {"multiline option", "^b", {.multiline = true}, "a\nb", true},
        {"inline multiline flag", "(?m)^b", {}, "a\nb", true},
        {"dot stops at a line break", "a.b", {}, "a\nb", false},
        {"dotAll option", "a.b", {.dotAll = true}, "a\nb", true},
        {"letter class takes accents", R"(^\p{L}+$)", {}, "éжß語", true},
        {"letter class refuses digits", R"(^\p{L}+$)", {}, "abc1", false},
        {"number class takes other scripts", R"(^\p{N}+$)", {}, "\u0663\u00BD7", true},
        {"mark class", R"(e\p{M})", {}, "e\u0301", true},
        {"whole word inside a sentence", R"((?i)(?<![\p{L}\p{N}_])ios(?![\p{L}\p{N}_]))", {}, "deploy from iOS.", true},
        {"no word inside a longer word", R"((?i)(?<![\p{L}\p{N}_])ios(?![\p{L}\p{N}_]))", {}, "iosevka", false},
        {"underscore joins words", R"((?i)(?<![\p{L}\p{N}_])ios(?![\p{L}\p{N}_]))", {}, "my_ios", false},
        {"word boundary after an apostrophe", R"(\bt\b)", {}, "don't", true},
        {"back-reference repetition", R"(\b([\p{L}']+)\s+\1\b)", {}, "i think think so", true},
        {"text is not normalized before matching", "\u00E9", {}, "e\u0301", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Regex regex(row.pattern, row.options);
        EXPECT_EQ(regex.matchesIn(row.text), row.found);
        EXPECT_EQ(regex.firstMatch(row.text).has_value(), row.found);
    }
}

TEST(Regex, ReplaceAllWithIcuReplacementSyntax) {
    struct Row {
        const char* name;
        const char* pattern;
        std::string replacement;
        std::string text;
        std::string expected;
    };
    // $n and ${name} take groups, \$ is a literal dollar, and x* matches empty before each
    // character and at the end, giving "-a-b-c-"; the emoji row checks replacements land right
    // around surrogate pairs.
    const Row rows[] = {
        {"swap groups", R"((\w+) (\w+))", "$2 $1", "hello world, über straße", "world hello, straße über"},
        {"named group", R"((?<word>\p{L}+)!)", "${word}.", "Ja! Nein!", "Ja. Nein."},
        {"escaped dollar", R"(\d+)", R"(\$$0)", "costs 5 or 12", "costs $5 or $12"},
        {"delete", R"((?m)^\s*(?:[0-9]+[.)]|[-*•])\s+)", "", "1. eggs\n- milk\n • bread", "eggs\nmilk\nbread"},
        {"empty matches between characters", "x*", "-", "abc", "-a-b-c-"},
        {"no match leaves text as it was", "zzz", "y", "cafe\u0301", "cafe\u0301"},
        {"around characters outside the BMP", "o", "0", "😀o😀o", "😀0😀0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Regex(row.pattern).replaceAll(row.text, row.replacement), row.expected);
    }
}

TEST(Regex, ReplaceAllWithComputedReplacements) {
    const Regex numbers(R"(\d+)");
    const auto doubled = [](const Match& match) { return std::to_string(2 * std::stoi(match.whole().text)); };
    // The function gets each Match and its result takes the place of the whole match; text with no
    // match comes back as it was.
    EXPECT_EQ(numbers.replaceAll("ü 1 ö 22 😀 3", doubled), "ü 2 ö 44 😀 6");
    EXPECT_EQ(numbers.replaceAll("none here", doubled), "none here");

    // What the function returns is literal text, not replacement syntax.
    const Regex word(R"((?i)(?<![\p{L}\p{N}_])kubernetes(?![\p{L}\p{N}_]))");
    // The look-arounds count underscore as a word character, so "kubernetes_ctl" is left alone.
    EXPECT_EQ(word.replaceAll("KUBERNETES and kubernetes_ctl", [](const Match&) { return std::string("$1\\K8s"); }),
              "$1\\K8s and kubernetes_ctl");

    // Optional groups reach the function as they matched.
    const Regex optional("(a)?b");
    // group(1) is empty for the lone "b", which lets the function tell the two matches apart.
    EXPECT_EQ(
        optional.replaceAll("ab b", [](const Match& m) { return m.group(1) ? std::string("A") : std::string("_"); }),
        "A _");
}

TEST(Regex, InvalidPatternsThrowWithIcuErrorName) {
    struct Row {
        const char* name;
        const char* pattern;
        const char* errorName;
    };
    const Row rows[] = {
        {"unclosed group", "(abc", "U_REGEX_MISMATCHED_PAREN"},
        {"unclosed class", "[abc", "U_REGEX_MISSING_CLOSE_BRACKET"},
        {"range without an end", "[a-", "U_REGEX_INVALID_RANGE"},
        {"reversed interval", "a{2,1}", "U_REGEX_MAX_LT_MIN"},
        {"unknown property", R"(\p{NoSuchProperty})", "U_REGEX_PROPERTY_SYNTAX"},
        {"unbounded look-behind", "(?<=a+)b", "U_REGEX_LOOK_BEHIND_LIMIT"},
        {"nothing to repeat", "*a", "U_REGEX_RULE_SYNTAX"},
    };
    // Each pattern must throw RegexError whose errorName is the ICU status name and whose message
    // holds both the pattern and that name; ADD_FAILURE marks a pattern that compiled anyway.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            const Regex regex(row.pattern);
            ADD_FAILURE() << "compiled";
        } catch (const RegexError& error) {
            EXPECT_EQ(error.errorName(), row.errorName);
            EXPECT_THAT(error.what(), HasSubstr(row.pattern));
            EXPECT_THAT(error.what(), HasSubstr(row.errorName));
        }
    }
}

TEST(Regex, InvalidReplacementThrowsWithIcuErrorName) {
    const Regex regex("(a)");
    try {
        // "$2" names a group the pattern lacks, so the error comes from replacing, not compiling.
        regex.replaceAll("a", "$2");
        ADD_FAILURE() << "replaced";
    } catch (const RegexError& error) {
        EXPECT_THAT(error.errorName(), StartsWith("U_"));
        EXPECT_THAT(error.what(), HasSubstr("$2"));
    }
}

TEST(Regex, EscapedTextMatchesItselfLiterally) {
    std::string ascii;
    // Every ASCII character but NUL; the last sample covers NUL, built with an explicit length so
    // the string keeps that byte.
    for (int c = 1; c < 0x80; ++c) {
        ascii += static_cast<char>(c);
    }
    const std::string samples[] = {
        ascii,
        "Node.js",
        "C++ (v2) [beta] $HOME ^x|y \\E \\Q",
        "#hash and spaces",
        "Zoë ☕ 😀",
        "line\u2028separator\u0085next\u200Emark",
        std::string("nul\0inside", 11),
    };
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        const Regex literal(Regex::escape(sample));
        // The angle brackets check that the literal is found inside other text and that the match
        // spans exactly the sample.
        const auto match = literal.firstMatch("<" + sample + ">");
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->whole().text, sample);
        // The same literal still holds with whitespace-insensitive syntax on.
        EXPECT_TRUE(Regex("(?x)" + Regex::escape(sample)).matchesIn(sample));
    }
    // Escaped text combines with other pattern pieces: the dot in "Node.js" stays literal, so
    // "nodexjs" does not match.
    const Regex term("(?<![\\p{L}\\p{N}_])" + Regex::escape("Node.js") + "(?![\\p{L}\\p{N}_])",
                     {.caseInsensitive = true});
    EXPECT_TRUE(term.matchesIn("use node.js here"));
    EXPECT_FALSE(term.matchesIn("use nodexjs here"));
}

// Compiled patterns are kept and shared by pattern and options: more distinct patterns than
// are kept, built twice over, must each still behave as their own text and options say.
TEST(Regex, PatternsBuiltAgainBehaveTheSameBeyondTheKeptOnes) {
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 600; ++i) {
            SCOPED_TRACE(i);
            const std::string number = std::to_string(i);
            // Options alternate with i, so the uppercase check fails if a pattern comes back
            // carrying another entry's options.
            const bool caseInsensitive = i % 2 == 0;
            const Regex regex("w" + number + "x", {.caseInsensitive = caseInsensitive});
            EXPECT_EQ(regex.pattern(), "w" + number + "x");
            EXPECT_TRUE(regex.matchesIn("w" + number + "x"));
            EXPECT_EQ(regex.matchesIn("W" + number + "X"), caseInsensitive);
            // The next number's text must not match, which catches a pattern coming back for the
            // wrong text.
            EXPECT_FALSE(regex.matchesIn("w" + std::to_string(i + 1) + "x"));
        }
    }
}

TEST(Regex, OneInstanceServesManyThreadsAndCopiesAlike) {
    const Regex regex(markerPattern);
    const std::string text = "First, open the lid. Second, pour the water. Third, press start.";
    // The expected matches are taken first on one thread and must be the three ordinal markers.
    const std::vector<std::string> expected = wholeTexts(regex.allMatches(text));
    ASSERT_THAT(expected, ElementsAre("First, ", "Second, ", "Third, "));

    const Regex copy = regex;
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            // Even threads use the original and odd ones the copy; each writes only its own slot
            // of seen and stops at the first wrong result, so that result is what gets reported
            // after join.
            const Regex& shared = t % 2 == 0 ? regex : copy;
            for (int i = 0; i < 200; ++i) {
                seen[t] = wholeTexts(shared.allMatches(text));
                if (seen[t] != expected) {
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : seen) {
        EXPECT_EQ(result, expected);
    }
    EXPECT_EQ(copy.pattern(), markerPattern);
}

}  // namespace
}  // namespace ovrin::unicode
