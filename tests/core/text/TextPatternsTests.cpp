// The scans that narrow each cleanup pattern to a few windows, checked against the plain
// search of the whole text: on generated dictation, a search within the windows must find
// exactly the matches of the full search.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DictationSamples.h"
#include "core/text/Regex.h"
#include "core/text/TextPatterns.h"
#include "core/text/Unicode.h"

namespace ovrin::TextPatterns {
// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace text_patterns_tests {

using testing_samples::dictation;
using testing_samples::recased;
using testing_samples::words;
using unicode::Match;
using unicode::Regex;

std::vector<std::vector<std::optional<std::string>>> described(const std::vector<Match>& matches) {
    std::vector<std::vector<std::optional<std::string>>> out;
    for (const Match& match : matches) {
        std::vector<std::optional<std::string>> groups;
        for (const auto& group : match.groups) {
            groups.push_back(group ? std::optional(group->text + "@" + std::to_string(group->utf8.start))
                                   : std::nullopt);
        }
        out.push_back(groups);
    }
    return out;
}

struct Scan {
    const char* name;
    std::string_view pattern;
    bool lowered;  // the pattern is searched in lower-cased text
    std::vector<Span> (*windows)(std::string_view text);
};

const std::vector<Scan>& scans() {
    static const std::vector<Scan> list = {
        {"list marker", listMarker, false,
         [](std::string_view text) { return listMarkerWindows(text, FoldedText(text)); }},
        {"filler or repetition", fillerOrRepetition(), true,
         [](std::string_view text) { return fillerOrRepetitionWindows(text); }},
        {"list request", listRequest, false,
         [](std::string_view text) { return listRequestWindows(text, FoldedText(text)); }},
        {"correction cue", correctionCue(), false,
         [](std::string_view text) { return correctionCueWindows(FoldedText(text)); }},
        {"editing control", editingControl(), false,
         [](std::string_view text) { return editingControlWindows(FoldedText(text)); }},
        {"control discussed", controlDiscussed(), false,
         [](std::string_view text) { return controlDiscussedWindows(text, FoldedText(text)); }},
        {"revision", revision(), false, [](std::string_view text) { return revisionWindows(text, FoldedText(text)); }},
        {"number literal", numberLiteral, true, [](std::string_view text) { return numberLiteralWindows(text); }},
        {"contraction", R"(\bdon\'t\b)", true,
         [](std::string_view text) {
             return wordWindows(text, {"gonna", "don't"})[1];
         }},
        {"contraction without apostrophe", R"(\bgonna\b)", true,
         [](std::string_view text) {
             return wordWindows(text, {"gonna", "don't"})[0];
         }},
    };
    return list;
}

TEST(TextPatterns, WindowsHoldExactlyTheMatchesOfTheWholeText) {
    std::mt19937 random(20260917);
    std::vector<std::size_t> found(scans().size(), 0);
    for (int round = 0; round < 4000; ++round) {
        const std::string generated = dictation(random);
        const std::string lowered = unicode::lowercased(generated);
        for (std::size_t s = 0; s < scans().size(); ++s) {
            const Scan& scan = scans()[s];
            const std::string& text = scan.lowered ? lowered : generated;
            const Regex regex(scan.pattern);
            const auto expected = described(regex.allMatches(text));
            ASSERT_EQ(described(regex.allMatchesWithin(text, scan.windows(text))), expected)
                << scan.name << " in \"" << text << "\"";
            found[s] += expected.size();
        }
    }
    // The generator must exercise every pattern, or the comparison proves little.
    for (std::size_t s = 0; s < scans().size(); ++s) {
        EXPECT_GT(found[s], 50u) << scans()[s].name;
    }
}

TEST(TextPatterns, TermWindowsHoldEveryCaseInsensitiveOccurrence) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pickWord(0, words().size() - 1);
    // A vocabulary-sized set of terms: compiling a case-insensitive pattern is what costs here.
    std::vector<std::string> terms;
    for (int i = 0; i < 60; ++i) {
        terms.push_back(recased(random, words()[pickWord(random)]));
        if (i % 4 == 0) {
            terms.back() += " " + recased(random, words()[pickWord(random)]);
        }
    }
    std::size_t found = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = dictation(random);
        const std::string& term = terms[std::uniform_int_distribution<std::size_t>(0, terms.size() - 1)(random)];
        const Regex regex(R"((?<![\p{L}\p{N}_]))" + Regex::escape(term) + R"((?![\p{L}\p{N}_]))",
                          Regex::Options{.caseInsensitive = true});
        const auto expected = described(regex.allMatches(text));
        ASSERT_EQ(described(regex.allMatchesWithin(text, literalWindows(FoldedText(text), term))), expected)
            << "term \"" << term << "\" in \"" << text << "\"";
        found += expected.size();
    }
    EXPECT_GT(found, 300u);
}

TEST(TextPatterns, LineMarkerCheckNeverRulesOutAMatch) {
    std::mt19937 random(11);
    const Regex regex(lineMarker);
    std::size_t ruledOut = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = dictation(random);
        if (round % 3 == 0) {
            text = "\n 1. " + text;
        }
        if (!mayHaveLineMarker(text)) {
            ++ruledOut;
            ASSERT_FALSE(regex.matchesIn(text)) << text;
        }
    }
    EXPECT_GT(ruledOut, 200u);
}

TEST(TextPatterns, FoldedTextMapsBackToTheOriginalCharacters) {
    const FoldedText folded("Stra\u00DFe \uFB01rst \u212A");
    EXPECT_EQ(folded.text(), "strasse first k");
    // "ss" comes from the two bytes of "ß"; "fi" from the three of "ﬁ".
    EXPECT_EQ(folded.original(4, 6), (Span{4, 2}));
    EXPECT_EQ(folded.original(8, 9), (Span{8, 3}));  // "f" alone widens to the whole ligature
    EXPECT_EQ(folded.occurrences("first"), (std::vector<Span>{{8, 6}}));
    EXPECT_EQ(folded.occurrences("k"), (std::vector<Span>{{15, 3}}));
    EXPECT_TRUE(folded.occurrences("").empty());
}

TEST(TextPatterns, SearchWithinWindowsSeesTheTextAroundThem) {
    const std::string text = "xone, one, and then two, three";
    const Regex regex(listMarker);
    // The window starts inside "xone": the look-behind still sees the "x".
    EXPECT_TRUE(regex.allMatchesWithin(text, {{1, 5}}).empty());
    const auto matches = regex.allMatchesWithin(text, {{6, 5}, {11, 14}});
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].whole().text, "one, ");
    EXPECT_EQ(matches[1].whole().text, "and then two, ");
    // A match reaching past its window is not reported.
    EXPECT_TRUE(regex.allMatchesWithin(text, {{6, 3}}).empty());
    EXPECT_TRUE(regex.allMatchesWithin(text, {}).empty());

    // Windows are byte ranges; characters of two, three and four bytes come before them.
    const std::string wide = "é one, ☃ two, 😀 three, ";
    const std::size_t two = wide.find("two");
    const std::size_t three = wide.find("three");
    const auto wideMatches = regex.allMatchesWithin(wide, {{two, 5}, {three, 7}});
    ASSERT_EQ(wideMatches.size(), 2u);
    EXPECT_EQ(wideMatches[0].whole().text, "two, ");
    EXPECT_EQ(wideMatches[0].whole().utf8, (Span{two, 5}));
    EXPECT_EQ(wideMatches[1].whole().text, "three, ");
    EXPECT_EQ(wideMatches[1].whole().utf8, (Span{three, 7}));
}

}  // namespace text_patterns_tests
}  // namespace ovrin::TextPatterns
