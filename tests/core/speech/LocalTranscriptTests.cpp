/*
 * Tests LocalTranscript, which merges a sequence of recognition results into one text. Each row
 * feeds its results in order and compares text() after every update.
 */
#include "core/speech/LocalTranscript.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// One (text, isFinal) pair as passed to update.
struct Result {
    std::string text;
    bool isFinal;
};

struct TranscriptRow {
    std::string name;
    std::vector<Result> results;
    std::vector<std::string> texts;  // the text after each result
    friend void PrintTo(const TranscriptRow& row, std::ostream* out) { *out << row.name; }
};

class Merging : public ::testing::TestWithParam<TranscriptRow> {};

TEST_P(Merging, GivesTheTextAfterEachResult) {
    const auto& row = GetParam();
    LocalTranscript transcript;
    std::vector<std::string> texts;
    for (const auto& result : row.results) {
        transcript.update(result.text, result.isFinal);
        texts.push_back(transcript.text());
    }
    EXPECT_EQ(texts, row.texts);
}

// Rows show that a non-final result replaces the previous non-final one, final results are joined
// with one space, every result is trimmed, including Unicode spaces, and a whitespace-only final
// drops the pending guess without adding text.
INSTANTIATE_TEST_SUITE_P(
    LocalTranscript, Merging,
    ::testing::Values(
        TranscriptRow{"VolatileResultsReplaceEachOther",
                      {{"hello", false}, {"hello there", false}, {"Hello there.", true}, {"how", false}},
                      {"hello", "hello there", "Hello there.", "Hello there. how"}},
        TranscriptRow{"FinalResultsJoinWithOneSpace",
                      {{"Hello.", true}, {"How are you?", true}},
                      {"Hello.", "Hello. How are you?"}},
        TranscriptRow{"WhitespaceOnlyFinalClearsTheGuessAndAddsNothing",
                      {{"Hello.", true}, {"and", false}, {" \n\t", true}},
                      {"Hello.", "Hello. and", "Hello."}},
        TranscriptRow{"ResultsAreTrimmed", {{"\n  Hi there. ", true}, {"  so ", false}}, {"Hi there.", "Hi there. so"}},
        TranscriptRow{"EmptyVolatileLeavesNoTrailingSpace", {{"Done.", true}, {"", false}}, {"Done.", "Done."}},
        TranscriptRow{"UnicodeWhitespaceIsTrimmed", {{"\u00a0Caf\u00e9.\u2028", true}}, {"Caf\u00e9."}}),
    [](const auto& info) { return info.param.name; });

// A whitespace-only final leaves the transcript equal to a default one, which also relies on
// LocalTranscript's equality operator.
TEST(LocalTranscript, StartsEmpty) {
    LocalTranscript transcript;
    EXPECT_EQ(transcript.text(), "");
    transcript.update("  ", true);
    EXPECT_EQ(transcript, LocalTranscript{});
}

}  // namespace
