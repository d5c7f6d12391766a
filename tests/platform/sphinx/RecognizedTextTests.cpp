#include "platform/sphinx/RecognizedText.h"

#include <gtest/gtest.h>

using namespace ovrin::platform;

namespace {

// Each row carries the expected text for both renderings of one hypothesis.
struct TextRow {
    std::string name;
    std::string hypothesis;
    std::string partial;
    std::string written;
    friend void PrintTo(const TextRow& row, std::ostream* out) { *out << row.name; }
};

class Hypothesis : public ::testing::TestWithParam<TextRow> {};

// Both renderings are checked from the same raw hypothesis.
TEST_P(Hypothesis, ReadsAsText) {
    const auto& row = GetParam();
    EXPECT_EQ(RecognizedText::partial(row.hypothesis), row.partial);
    EXPECT_EQ(RecognizedText::written(row.hypothesis), row.written);
}

// A parenthesised suffix is dropped only when it follows a word and holds digits, so "a(b)" and a
// standalone "(2)" stay as they are.
INSTANTIATE_TEST_SUITE_P(
    RecognizedText, Hypothesis,
    ::testing::Values(TextRow{"Sentence", "go forward ten meters", "go forward ten meters", "Go forward ten meters."},
                      TextRow{"PronounAndItsContractions", "i think i'm sure i'll go if i'd known i've",
                              "I think I'm sure I'll go if I'd known I've",
                              "I think I'm sure I'll go if I'd known I've."},
                      TextRow{"WordsThatOnlyStartWithI", "it is in italy", "it is in italy", "It is in italy."},
                      TextRow{"MarkersNeverShown", "<s> <sil> hello [NOISE] ++UM++ world [SPEECH] </s> (NULL)",
                              "hello world", "Hello world."},
                      TextRow{"PronunciationNumbersDropped", "we're(2) read(12) it", "we're read it", "We're read it."},
                      TextRow{"ParenthesesThatAreNotNumbers", "a(b) (2)", "a(b) (2)", "A(b) (2)."},
                      TextRow{"ExtraSpaces", "  so   it  goes ", "so it goes", "So it goes."},
                      TextRow{"SentenceMarkKept", "a.m.", "a.m.", "A.m."},
                      TextRow{"WrittenAbbreviations", "ask mr(2) smith about pens paper etc",
                              "ask Mr. Smith about pens paper etc.", "Ask Mr. Smith about pens paper etc."},
                      TextRow{"VocabularyPhraseReadWithSpaces", "call kelvo_labs(2) now", "call kelvo labs now",
                              "Call kelvo labs now."},
                      TextRow{"OnlyMarks", "<sil> [NOISE] <sil>", "", ""}, TextRow{"Nothing", "", "", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
