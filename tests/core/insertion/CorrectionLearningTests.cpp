/*
 * Table-driven tests for two functions. words splits UTF-16 text at white space and every kind of
 * line break, then trims ASCII and typographic quotation marks, brackets and sentence punctuation
 * from both ends of each piece. replacement compares an original span with its edited text and
 * returns the contiguous run of new words as a std::string, or nothing when the edit teaches no
 * term. The replacement rows pin down which edits count: one run replacing words in place, a new
 * side of at most three words, plain words on both sides, at most 80 UTF-16 units, the same number
 * of line breaks, and word comparison by canonical equivalence without case folding.
 */
#include "core/insertion/CorrectionLearning.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ovrin::CorrectionLearning {
namespace {

using ::testing::ElementsAreArray;

// Trimming works only at the ends of a piece: "e.g." keeps its inner dot, and "x)y" keeps its
// bracket. The ASCII apostrophe and hyphen are never trimmed, and a piece made only of punctuation
// disappears. In "¿qué?" the trailing question mark goes but the inverted one stays. Zero-width
// space joins its neighbours, and supplementary-plane characters come through as whole surrogate
// pairs.
TEST(CorrectionLearningWords, SplitAtWhiteSpaceAndTrimPunctuationAtBothEnds) {
    struct Row {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> words;
    };
    const Row rows[] = {
        {"empty", u"", {}},
        {"only white space", u" \t\n ", {}},
        {"sentence punctuation",
         u"Hi, Ana. Ready? Yes! Go; now: ok",
         {u"Hi", u"Ana", u"Ready", u"Yes", u"Go", u"now", u"ok"}},
        {"ASCII quotation marks", u"\"quoted\"", {u"quoted"}},
        {"typographic quotation marks", u"\u201CJon\u2019s\u201D \u2018Ann\u2019", {u"Jon\u2019s", u"Ann"}},
        {"brackets of every kind", u"(one) [two] {three} ([{four}])", {u"one", u"two", u"three", u"four"}},
        {"pieces of nothing but punctuation are dropped", u"well ... ?! (\u201C\u201D) done", {u"well", u"done"}},
        {"ASCII apostrophe and hyphen stay", u"'tis -so- rock'n'roll'", {u"'tis", u"-so-", u"rock'n'roll'"}},
        {"punctuation inside a word stays", u"e.g. a,b (x)y", {u"e.g", u"a,b", u"x)y"}},
        {"other punctuation is not trimmed",
         u"\u00ABbonjour\u00BB \u2014 \u00BFqu\u00E9?",
         {u"\u00ABbonjour\u00BB", u"\u2014", u"\u00BFqu\u00E9"}},
        {"every line break splits",
         u"a\nb\r\nc\u0085d\u2028e\u2029f\u000Bg\u000Ch",
         {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"}},
        {"no-break and wide spaces split", u"a\u00A0b\u2009c\u3000d\u202Fe", {u"a", u"b", u"c", u"d", u"e"}},
        {"zero-width space is not white space", u"a\u200Bb", {u"a\u200Bb"}},
        {"characters outside the basic plane", u"\U0001F600 \U0001D400bc.", {u"\U0001F600", u"\U0001D400bc"}},
    };
    // SCOPED_TRACE tags each failure with the row's name. Because EXPECT_THAT does not abort, the
    // remaining rows still run after a failing one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THAT(words(row.text), ElementsAreArray(row.words));
    }
}

// term is nullopt for edits that must teach nothing.
struct ReplacementRow {
    const char* name;
    std::u16string from;
    std::u16string to;
    std::optional<std::string> term;
};

void expectReplacements(const std::vector<ReplacementRow>& rows) {
    for (const ReplacementRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(replacement(row.from, row.to), row.term);
    }
}

// Trace for the first row: the old and new words differ only at index 1, "Jon" against "John", so
// the term is "John". The trailing dot of "noon." never matters because words trims it. Adding
// words at the end or in the middle replaces nothing, so those rows give no term. A change of case
// alone still yields a term.
TEST(CorrectionLearningReplacement, TheSpanMeetJonAtNoonEditedInEachWay) {
    const std::u16string span = u"meet Jon at noon.";
    expectReplacements({
        {"a single word replaced", span, u"meet John at noon.", "John"},
        {"one word by two", span, u"meet John Smith at noon.", "John Smith"},
        {"the first word replaced", span, u"see Jon at noon.", "see"},
        {"words added at the end", span, u"meet Jon at noon tomorrow.", std::nullopt},
        {"words inserted in the middle", span, u"meet Jon and Ann at noon.", std::nullopt},
        {"the end rewritten by two words", span, u"meet Jon at half past", std::nullopt},
        {"a number for a word", span, u"meet Jon at 12.", std::nullopt},
        {"a line break added", span, u"meet John\nat noon.", std::nullopt},
        {"only the case changed", span, u"meet jon at noon.", "jon"},
    });
}

// Deletions and punctuation-only edits give nothing. Three new words over three old ones pass, but
// four by four and one by four fail. When the changed run's new words include a word that was
// replaced, as in a swap, nothing is learned. Replacing the last word passes with one word but
// fails with two.
TEST(CorrectionLearningReplacement, RejectsWhatIsNotASmallCleanReplacement) {
    expectReplacements({
        {"no change", u"meet Jon at noon.", u"meet Jon at noon.", std::nullopt},
        {"only punctuation changed", u"meet Jon at noon.", u"meet Jon, at noon!", std::nullopt},
        {"a word deleted", u"meet Jon at noon.", u"meet at noon.", std::nullopt},
        {"everything deleted", u"meet Jon at noon.", u"", std::nullopt},
        {"three words by three", u"a b c d e", u"a x y z e", "x y z"},
        {"four words replaced", u"a b c d e f", u"a w x y z f", std::nullopt},
        {"one word by four", u"a b c", u"a w x y z c", std::nullopt},
        {"words swapped: the same words again", u"meet Jon at noon", u"meet at Jon noon", std::nullopt},
        {"a replaced word kept in the replacement", u"a Jon Ann b", u"a Ann Jon Smith b", std::nullopt},
        {"the last word replaced by one", u"meet Jon", u"meet John", "John"},
        {"the last word replaced by two", u"meet Jon", u"meet John Smith", std::nullopt},
    });
}

// A plain word starts with a letter, of any script. After that it may contain digits, combining
// marks, and single inner apostrophes (ASCII or right single quote) or hyphens. A symbol, a
// leading digit, apostrophe or combining mark, a trailing hyphen, or two separators in a row each
// reject the edit, and the old side is held to the same rule.
TEST(CorrectionLearningReplacement, AcceptsOnlyPlainWordsOnBothSides) {
    expectReplacements({
        {"inner ASCII apostrophe", u"I dont know", u"I don't know", "don't"},
        {"inner hyphen", u"send an email now", u"send an e-mail now", "e-mail"},
        {"inner right single quote", u"ask ONeil now", u"ask O\u2019Neil now", "O\u2019Neil"},
        {"digits after a letter", u"the mp three file", u"the mp3 three file", "mp3"},
        {"letters of other scripts", u"say hi twice", u"say \u043F\u0440\u0438\u0432\u0435\u0442 twice",
         "\u043F\u0440\u0438\u0432\u0435\u0442"},
        {"a combining mark after a letter", u"call Rene now", u"call Rene\u0301 now", "Rene\u0301"},
        {"a symbol inside", u"call ATT now", u"call AT&T now", std::nullopt},
        {"a digit first", u"take the A train", u"take the 4th train", std::nullopt},
        {"a trailing hyphen", u"a well known fact", u"a well- known fact", std::nullopt},
        {"a leading apostrophe", u"it was cause", u"it was 'cause", std::nullopt},
        {"two separators in a row", u"a rock and roll b", u"a rock--roll b", std::nullopt},
        {"an unsupported word on the old side", u"call AT&T now", u"call ATT now", std::nullopt},
        {"a combining mark first", u"call x now", u"call \u0301x now", std::nullopt},
    });
}

// Concatenates piece times; with times of zero or less it returns an empty string.
std::u16string repeated(std::u16string_view piece, int times) {
    std::u16string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Length is counted in UTF-16 units, spaces included. 40 + 1 + 39 = 80 is accepted, while 40 + 1 +
// 40 = 81 is not. The mathematical letter takes two units, so 40 of them make 80 and pass, while
// 41 make 82 and fail.
TEST(CorrectionLearningReplacement, TheTermIsAtMostEightyUnits) {
    const std::u16string mathematicalA = u"\U0001D400";  // a letter, and a surrogate pair
    expectReplacements({
        {"80 units", u"x Jon y", u"x " + repeated(u"a", 40) + u" " + repeated(u"b", 39) + u" y",
         std::string(40, 'a') + " " + std::string(39, 'b')},
        {"81 units", u"x Jon y", u"x " + repeated(u"a", 40) + u" " + repeated(u"b", 40) + u" y", std::nullopt},
        {"40 letters of two units each", u"x Jon y", u"x " + repeated(mathematicalA, 40) + u" y",
         [] {
             std::string term;
             for (int i = 0; i < 40; ++i) term += "\U0001D400";
             return term;
         }()},
        {"41 letters of two units each", u"x Jon y", u"x " + repeated(mathematicalA, 41) + u" y", std::nullopt},
    });
}

// CR LF counts as one break, so turning it into LF or into a line separator keeps the count at one
// and the term is learned. CR CR counts as two breaks, and an added next-line character adds one,
// so both are rejected. A tab is not a line break.
TEST(CorrectionLearningReplacement, LineBreaksMustStayAsMany) {
    expectReplacements({
        {"CR LF becomes LF: one each", u"meet Jon\r\nat noon.", u"meet John\nat noon.", "John"},
        {"LF becomes a line separator", u"meet Jon\nat noon.", u"meet John\u2028at noon.", "John"},
        {"CR LF becomes CR CR", u"meet Jon\r\nat noon.", u"meet John\r\rat noon.", std::nullopt},
        {"a next line character added", u"meet Jon at noon.", u"meet John\u0085at noon.", std::nullopt},
        {"a tab is no line break", u"meet Jon at noon.", u"meet John\tat noon.", "John"},
    });
}

// é written precomposed and written as e plus a combining acute compare equal, so the first row
// changes no word. "by" is still found as the only change across the two forms. Case is not
// folded, so "jose" to "José" teaches "José". A new word that is canonically equal to the word it
// replaces rejects the edit.
TEST(CorrectionLearningReplacement, WordsCompareByCanonicalEquivalenceAndCase) {
    const std::u16string precomposed = u"meet Jos\u00E9 at noon.";
    const std::u16string combining = u"meet Jose\u0301 at noon.";
    expectReplacements({
        {"precomposed to combining is no change", precomposed, combining, std::nullopt},
        {"the unchanged word matches across forms", combining, u"meet Jos\u00E9 by noon.", "by"},
        {"case is not folded", u"call jose now", u"call Jos\u00E9 now", "Jos\u00E9"},
        {"a new word equal to a replaced one in another form", u"a Jos\u00E9 b", u"a Jose\u0301 Luis b", std::nullopt},
    });
}

}  // namespace
}  // namespace ovrin::CorrectionLearning
