// Every cleanup rule fed generated garbage and dictation at the largest sizes: each must
// return, and whatever text it builds must be well-formed. The generator is seeded, so a
// failure reproduces.
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RandomBytes.h"

#include "core/text/CleanupPolicy.h"
#include "core/text/CleanupPrompt.h"
#include "core/text/DictationFormatting.h"
#include "core/text/DictationWords.h"
#include "core/text/Unicode.h"

namespace ovrin {
namespace {

using testing_samples::randomBytes;

using namespace std::chrono_literals;

// Dictation words, markers, cues and controls, awkward characters and now and then a stray
// ill-formed byte.
std::string randomDictation(std::mt19937& random, std::size_t size) {
    // Built once. Besides dictation cues and list prefixes, it holds lone combining marks, joiners
    // and tabs that attach to or split whatever piece lands before them.
    static const std::vector<std::string> pieces = {
        "one, ",
        "two: ",
        "First ",
        "second. ",
        "and then ",
        "here are the steps. ",
        "Um ",
        "uh, ",
        "I mean ",
        "no sorry ",
        "actually ",
        "comma ",
        "new paragraph ",
        "quote ",
        "end quote ",
        "send it to ",
        "Rosa ",
        "kubernetes ",
        "don\u2019t ",
        "it's ",
        "12 ",
        "3.5% ",
        "$",
        "\u20AC4 ",
        "\n- ",
        "\n1. ",
        "\u2022 ",
        "? ",
        "! ",
        "the the ",
        "I think I think ",
        "caf\u00E9 ",
        "e\u0301",
        "\uFB01rst ",
        "\u212A",
        "\u0130",
        "\u00DF",
        "\U0001F600 ",
        "\u200D",
        "\u0345",
        "\t",
        "\u2028",
        "{",
        "```",
        "\"",
        "\u201C",
        "\u2019",
        "\xC3",
        "\xF0\x9F",
        "\xFF",
        "\xED\xA0\x80",
    };
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string out;
    while (out.size() < size) {
        out += pieces[pick(random)];
    }
    // The loop overshoots by at most one piece, so trimming gives exactly size bytes; size 3 with
    // "one, " drawn first yields "one".
    out.resize(size);  // may cut the last sequence short
    return out;
}

// Text counts as well-formed when a UTF-8 to UTF-16 to UTF-8 round trip returns the same bytes.
bool wellFormed(const std::string& text) { return unicode::toUtf8(unicode::toUtf16(text)) == text; }

void exercise(const std::string& input, const std::vector<std::string>& vocabulary) {
    const std::string formatted = DictationFormatting::apply(input);
    // Output equal to the input passes even when the input is ill-formed; only text a rule
    // actually rebuilt must be well-formed.
    EXPECT_TRUE(formatted == input || wellFormed(formatted));
    const std::string spelled = DictationFormatting::preferredSpellings(input, vocabulary);
    EXPECT_TRUE(spelled == input || wellFormed(spelled));
    // A loose bound: no more words than bytes.
    EXPECT_LE(DictationWords::count(input), input.size());

    const CleanupPrompt::Profile profile = CleanupPrompt::profile(input);
    EXPECT_EQ(CleanupPrompt::profileFromRaw(CleanupPrompt::rawValue(profile)), profile);
    (void)CleanupPrompt::isNumberedList(input);

    const std::chrono::seconds budget = CleanupPolicy::completionBudget(input);
    // The budget must be one of these four values for any input, garbage included.
    EXPECT_TRUE(budget == 1s || budget == 2s || budget == 3s || budget == 5s);
    // Checked only when a fast result is returned.
    if (const auto fast = CleanupPolicy::fastResult(input, vocabulary)) {
        EXPECT_TRUE(wellFormed(fast->text));
    }
    (void)CleanupPolicy::accept(input, input);
    (void)CleanupPolicy::accept(formatted, input);
    (void)CleanupPolicy::preservesWords(input, formatted);
    EXPECT_TRUE(wellFormed(CleanupPolicy::normalized(input)));
    const std::vector<std::string> tokens = CleanupPolicy::tokens(input);
    // Removing repetition may only drop tokens, never add them.
    EXPECT_LE(CleanupPolicy::removingAdjacentRepetition(tokens).size(), tokens.size());
}

TEST(CleanupRulesRobustness, EveryRuleReturnsOnAnyInput) {
    std::mt19937 random(4096);
    // Terms include an empty one, an ill-formed fragment, regular-expression metacharacters, and
    // ligature or sharp-s spellings, so literal matching and case folding are exercised too.
    const std::vector<std::string> vocabulary = {"Kubernetes", "Rosa", "",          "caf\u00E9", "\xC3",       "a.b",
                                                 "C++",        "\\Q",  "\uFB01rst", "(",         "Stra\u00DFe"};
    // Each large size goes through both generators, raw bytes and dictation-like pieces.
    for (const std::size_t size : {std::size_t{65536}, std::size_t{6000}}) {
        exercise(randomBytes(random, size), vocabulary);
        exercise(randomDictation(random, size), vocabulary);
    }
    std::uniform_int_distribution<std::size_t> smallSize(0, 300);
    // 150 rounds of sizes 0 to 300, so empty and very short inputs are covered as well.
    for (int round = 0; round < 150; ++round) {
        exercise(randomBytes(random, smallSize(random)), vocabulary);
        exercise(randomDictation(random, smallSize(random)), vocabulary);
    }
}

}  // namespace
}  // namespace ovrin
