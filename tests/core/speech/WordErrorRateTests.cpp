/*
 * Tests three parts of WordErrorRate. One splits text into lowercase words without punctuation.
 * Another counts the fewest word substitutions, deletions and insertions that turn a reference
 * into a hypothesis. The third sums those counts over recordings into a percentage of reference
 * words.
 */
#include "core/speech/WordErrorRate.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// The outer quotes of 'here' are stripped while the apostrophe inside i'm stays, and text made
// only of punctuation yields no words at all.
TEST(WordErrorRateWords, AreLowerCaseWithoutPunctuationKeepingApostrophesInsideWords) {
    EXPECT_EQ(WordErrorRate::words("Go forward, ten meters! I'm 'here'."),
              (std::vector<std::string>{"go", "forward", "ten", "meters", "i'm", "here"}));
    EXPECT_TRUE(WordErrorRate::words(" ... ").empty());
}

struct CountRow {
    std::string name;
    std::string reference;
    std::string hypothesis;
    std::size_t errors;
    std::size_t referenceWords;
    friend void PrintTo(const CountRow& row, std::ostream* out) { *out << row.name; }
};

class WordErrorRateCount : public ::testing::TestWithParam<CountRow> {};

// Errors and reference words are checked separately. Case and punctuation cost nothing, as the
// "Same" row shows.
TEST_P(WordErrorRateCount, IsTheFewestWordEdits) {
    const auto& row = GetParam();
    const auto count = WordErrorRate::count(row.reference, row.hypothesis);
    EXPECT_EQ(count.errors, row.errors);
    EXPECT_EQ(count.referenceWords, row.referenceWords);
}

// In "Mixed", 6 reference words cost 4 edits: delete "of", substitute "four" with "for",
// substitute "clubs" with "club", and insert "sand". An empty reference still counts each heard
// word as an insertion.
INSTANTIATE_TEST_SUITE_P(
    Edits, WordErrorRateCount,
    ::testing::Values(CountRow{"Same", "go forward ten meters", "Go forward ten meters.", 0, 4},
                      CountRow{"Substitution", "go forward ten meters", "go forward two meters", 1, 4},
                      CountRow{"Deletion", "go forward ten meters", "go ten meters", 1, 4},
                      CountRow{"Insertion", "go forward ten meters", "go forward the ten meters", 1, 4},
                      // A shifted word is a deletion and an insertion, never counted as four substitutions.
                      CountRow{"Shift", "a b c d", "b c d a", 2, 4}, CountRow{"NothingHeard", "five five", "", 2, 2},
                      CountRow{"NothingSaid", "", "uh huh", 2, 0},
                      CountRow{"Mixed", "eight of spades four of clubs", "eight spades for of club sand", 4, 6}),
    [](const auto& info) { return info.param.name; });

// The totals add up as 1 + 0 + 1 = 2 errors over 4 + 2 + 3 = 9 reference words, and 2 / 9 gives
// 22.22 percent. With no reference words, no errors give 0 and any errors give 100.
TEST(WordErrorRateCount, AddsUpOverRecordingsAsAPercentOfReferenceWords) {
    WordErrorRate::Count total;
    total += WordErrorRate::count("go forward ten meters", "go forward two meters");
    total += WordErrorRate::count("five five", "five five");
    total += WordErrorRate::count("seven of clubs", "seven clubs");
    EXPECT_EQ(total.errors, 2u);
    EXPECT_EQ(total.referenceWords, 9u);
    EXPECT_NEAR(total.percent(), 22.22, 0.01);
    EXPECT_EQ(WordErrorRate::Count{}.percent(), 0.0);
    EXPECT_EQ((WordErrorRate::Count{2, 0}).percent(), 100.0);
}

}  // namespace
