#include "core/insertion/TextJoining.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovrin {
namespace text_joining_tests {

struct Case {
    const char* name;
    std::string before;
    std::string dictated;
    std::string pasted;
    std::vector<std::string> ownCapitals = {};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TextJoiningTest : public ::testing::TestWithParam<Case> {};

TEST_P(TextJoiningTest, TheDictationReadsAsIfTypedThere) {
    const Case& c = GetParam();
    EXPECT_EQ(TextJoining::joined(c.before, c.dictated, c.ownCapitals), c.pasted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextJoiningTest,
    ::testing::Values(
        // Where a space goes.
        Case{"EmptyField", "", "Please send it.", "Please send it."},
        Case{"AfterASentence", "Alpha line one.", "Please send it.", " Please send it."},
        Case{"AfterASpace", "Alpha line one. ", "Please send it.", "Please send it."},
        Case{"AfterANewLine", "Alpha line one.\n", "Please send it.", "Please send it."},
        Case{"AfterALabel", "Subject:", "Lunch on Friday", " Lunch on Friday"},
        Case{"AfterATab", "Name:\t", "Ana", "Ana"}, Case{"AfterAnOpeningBracket", "see (", "page four", "page four"},
        Case{"AfterAnOpeningCurlyQuote", "he said “", "Hello", "Hello"},
        Case{"AfterAnOpeningStraightQuote", "he said \"", "Hello", "Hello"},
        Case{"AfterAClosingStraightQuote", "he said \"hi\"", "and left", " and left"},
        Case{"BeforeClosingPunctuation", "Send it to Ana", ", please.", ", please."},
        Case{"BeforeAFullStop", "Send it", ".", "."}, Case{"BeforeAClosingBracket", "(see page four", ")", ")"},
        Case{"DictationStartingWithASpace", "Alpha", " beta", " beta"},
        Case{"AfterAnEmoji", "Great 🎉", "Thanks all", " thanks all"},
        // Continuing a sentence in lower case.
        Case{"MidSentenceAfterAWord", "I will send", "The report tomorrow.", " the report tomorrow."},
        Case{"MidSentenceAfterAComma", "Hi Ana,", "Thanks for the notes.", " thanks for the notes."},
        Case{"MidSentenceAfterACommaAndSpace", "Hi Ana, ", "Thanks for the notes.", "thanks for the notes."},
        Case{"AfterAQuestionMark", "Ready?", "Yes.", " Yes."},
        Case{"AfterAnExclamationMark", "Done!", "Next one.", " Next one."},
        Case{"AfterAnEllipsis", "Well…", "Maybe.", " Maybe."},
        Case{"AfterAFullStopInQuotes", "He said “stop.”", "Then he left.", " Then he left."},
        Case{"AfterAFullStopInBrackets", "(See above.)", "Next item.", " Next item."},
        Case{"AtTheStartOfALine", "Dear Ana,\n", "Thanks for the notes.", "Thanks for the notes."},
        Case{"AtTheStartOfALineAfterSpaces", "Dear Ana,\n  ", "Thanks.", "Thanks."},
        Case{"ThePronounKeepsItsCapital", "Tomorrow", "I will call.", " I will call."},
        Case{"ThePronounWithAnApostropheToo", "Tomorrow", "I'm calling.", " I'm calling."},
        Case{"AVocabularyTermKeepsItsCapital", "We met", "Ana at noon.", " Ana at noon.", {"Ana"}},
        Case{"AVocabularyPhraseKeepsItsCapital",
             "We use",
             "Visual Studio daily.",
             " Visual Studio daily.",
             {"Visual Studio"}},
        Case{"OnlyTheWholeTermKeepsIt", "We met", "Anatomy class.", " anatomy class.", {"Ana"}},
        Case{"ACapitalFurtherInKeepsIt", "I bought an", "IPhone case.", " IPhone case."},
        Case{"AnAcronymKeepsIt", "Ask", "NASA first.", " NASA first."},
        Case{"ALetterOutsideAsciiIsLowered", "Wir sagen", "Über alles.", " über alles."},
        Case{"ALowerCaseStartIsKept", "Send", "it now.", " it now."},
        Case{"ANumberStartIsKept", "Call me at", "5 pm.", " 5 pm."},
        Case{"TheRestOfTheDictationIsNeverTouched", "so", "The Report. The End.", " the Report. The End."}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(TextJoining, TheVocabularyAndTheRecognizersCapitalsKeepTheirCapital) {
    EXPECT_EQ(TextJoining::ownCapitals("ask Ana about the NASA launch, okay?", {"Visual Studio", "kubectl"}),
              (std::vector<std::string>{"Visual Studio", "kubectl", "Ana", "NASA"}));
    EXPECT_EQ(TextJoining::joined("We met", "Ana at noon.", TextJoining::ownCapitals("ana at noon", {})),
              " ana at noon.")
        << "a capital that cleanup gave is not the recognizer's";
}

}  // namespace text_joining_tests
}  // namespace ovrin
