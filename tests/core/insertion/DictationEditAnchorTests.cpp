/*
 * Checks DictationEditAnchor, which keeps the text on each side of a paste and later recovers the
 * pasted span from a fresh read of the field. make takes the field, the selection the paste
 * replaced and the pasted text, and refuses what it cannot follow. dictation and contains then
 * match a later field unit for unit against the saved prefix and suffix. The rows fix the length
 * limit, the bounds and overflow rules, and where a span end may not split a character.
 */
#include "core/insertion/DictationEditAnchor.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace ovrin {
namespace {

using Range = DictationEditAnchor::Range;

constexpr std::int64_t maximum = DictationEditAnchor::maximumFieldLength;

std::u16string filler(std::int64_t length) { return std::u16string(static_cast<std::size_t>(length), u'x'); }

TEST(DictationEditAnchor, PasteAtTheCaretAfterTheFieldsText) {
    const auto anchor = DictationEditAnchor::make(u"Hi Ana, ", {8, 0}, u"meet Jon at noon.");
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->prefix(), u"Hi Ana, ");
    EXPECT_EQ(anchor->suffix(), u"");
    EXPECT_EQ(anchor->insertedText(), u"meet Jon at noon.");
    EXPECT_EQ(anchor->expectedText(), u"Hi Ana, meet Jon at noon.");
    // 8 prefix units plus 17 pasted ones; positions and lengths count UTF-16 units.
    EXPECT_EQ(anchor->expectedText().size(), 25u);
}

TEST(DictationEditAnchor, PasteOverASelectionKeepsTheTextOnBothSides) {
    // The \U0001F600 character takes two units, so the space after it ends at 6 and {6, 4} covers
    // exactly "Jon,".
    const auto anchor = DictationEditAnchor::make(u"Hi \U0001F600 Jon, bye", {6, 4}, u"John,");
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->prefix(), u"Hi \U0001F600 ");
    EXPECT_EQ(anchor->suffix(), u" bye");
    EXPECT_EQ(anchor->expectedText(), u"Hi \U0001F600 John, bye");
}

TEST(DictationEditAnchor, RefusesFieldsSelectionsAndInsertionsItCannotFollow) {
    struct Row {
        const char* name;
        std::u16string field;
        Range selection;
        std::u16string inserted;
        bool anchored;
    };
    // The limit holds for both the field and the text after the paste. The maximum with one unit
    // replaced passes, as does maximum - 1 plus one unit, while one over either way fails. An
    // empty paste is refused, but an empty field is not. A caret or selection end may not fall
    // inside a surrogate pair, between a letter and its combining mark, or between CR and LF,
    // though a selection taking in the whole character is accepted.
    const Row rows[] = {
        {"field of the longest length, a unit replaced", filler(maximum), {5, 1}, u"y", true},
        {"field one unit short, the paste fills it", filler(maximum - 1), {maximum - 1, 0}, u"y", true},
        {"field one unit too long", filler(maximum + 1), {0, maximum + 1}, u"y", false},
        {"field and paste one unit too long together", filler(maximum), {maximum, 0}, u"y", false},
        {"nothing inserted", u"Hi", {2, 0}, u"", false},
        {"empty field", u"", {0, 0}, u"y", true},
        {"negative location", u"Hi", {-1, 1}, u"y", false},
        {"negative length", u"Hi", {2, -1}, u"y", false},
        {"location beyond the end", u"Hi", {3, 0}, u"y", false},
        {"length beyond the end", u"Hi", {1, 2}, u"y", false},
        {"huge length", u"Hi", {1, std::numeric_limits<std::int64_t>::max()}, u"y", false},
        {"caret inside a surrogate pair", u"a\U0001F600b", {2, 0}, u"y", false},
        {"selection ending inside a surrogate pair", u"a\U0001F600b", {0, 2}, u"y", false},
        {"selection around a surrogate pair", u"a\U0001F600b", {1, 2}, u"y", true},
        {"caret between a letter and its combining mark", u"cafe\u0301", {4, 0}, u"y", false},
        {"selection ending before a combining mark", u"cafe\u0301!", {3, 1}, u"y", false},
        {"selection with the combining mark", u"cafe\u0301!", {3, 2}, u"y", true},
        {"caret inside CR LF", u"a\r\nb", {2, 0}, u"y", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DictationEditAnchor::make(row.field, row.selection, row.inserted).has_value(), row.anchored);
    }
}

TEST(DictationEditAnchor, TheDictationIsWhatLiesBetweenTheUnchangedSurroundings) {
    const auto anchor = DictationEditAnchor::make(u"Hi Ana, and bye", {8, 0}, u"meet Jon at noon. ");
    ASSERT_TRUE(anchor);
    struct Row {
        const char* name;
        std::u16string field;
        std::optional<std::u16string> dictation;
    };
    // Emptying the span gives an empty dictation rather than none. "Hi Ana, bye" has 11 units,
    // fewer than the 8 + 7 the prefix and suffix need, so nothing is found.
    const Row rows[] = {
        {"as pasted", u"Hi Ana, meet Jon at noon. and bye", u"meet Jon at noon. "},
        {"edited inside", u"Hi Ana, meet John at noon. and bye", u"meet John at noon. "},
        {"emptied", u"Hi Ana, and bye", u""},
        {"text before changed", u"Hi Anna, meet Jon at noon. and bye", std::nullopt},
        {"text after changed", u"Hi Ana, meet Jon at noon. and Bye", std::nullopt},
        {"text in between lost", u"Hi Ana, bye", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(anchor->dictation(row.field), row.dictation);
    }
}

TEST(DictationEditAnchor, TheSurroundingsAreMatchedUnitForUnitWithoutOverlapping) {
    const auto precomposed = DictationEditAnchor::make(u"Jos\u00E9: ", {6, 0}, u"hi");
    ASSERT_TRUE(precomposed);
    EXPECT_EQ(precomposed->dictation(u"Jos\u00E9: hello"), u"hello");
    // The precomposed é is one unit and the decomposed form two, so the prefix no longer matches;
    // no canonical folding happens here.
    EXPECT_EQ(precomposed->dictation(u"Jose\u0301: hello"), std::nullopt);

    // "abc" begins with "ab" and ends with "bc", but both cannot be there at once.
    const auto overlapping = DictationEditAnchor::make(u"abbc", {2, 0}, u"x");
    ASSERT_TRUE(overlapping);
    EXPECT_EQ(overlapping->dictation(u"abbc"), u"");
    // "abc" has 3 units, but "ab" and "bc" need 4 side by side.
    EXPECT_EQ(overlapping->dictation(u"abc"), std::nullopt);
    EXPECT_FALSE(overlapping->contains({2, 0}, u"abc"));
}

TEST(DictationEditAnchor, TheDictationOfALongFieldUpToTheLongestLength) {
    const auto anchor = DictationEditAnchor::make(u"", {0, 0}, u"y");
    // With an empty prefix and suffix the whole field is the dictation, up to the maximum length
    // and no further.
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->dictation(filler(maximum)), filler(maximum));
    EXPECT_EQ(anchor->dictation(filler(maximum + 1)), std::nullopt);
    EXPECT_TRUE(anchor->contains({maximum, 0}, filler(maximum)));
    EXPECT_FALSE(anchor->contains({0, 0}, filler(maximum + 1)));
}

TEST(DictationEditAnchor, TheDictationMustNotSplitACharacter) {
    // At anchoring, the ends of the text are boundaries whatever follows; later the dictation
    // may join what lies outside it into one character.
    const auto beforeCombiningMark = DictationEditAnchor::make(u"\u0301b", {0, 0}, u"e");
    ASSERT_TRUE(beforeCombiningMark);
    // The pasted "e" now joins the combining mark at the start of the suffix, so the span's end
    // would split a character.
    EXPECT_EQ(beforeCombiningMark->dictation(u"e\u0301b"), std::nullopt);
    EXPECT_FALSE(beforeCombiningMark->contains({0, 0}, u"e\u0301b"));
    // A newline in between keeps the end a boundary, so the dictation is the e plus the newline.
    EXPECT_EQ(beforeCombiningMark->dictation(u"e\n\u0301b"), u"e\n");

    const auto afterHighSurrogate = DictationEditAnchor::make(u"a\xD83D", {2, 0}, u"x");
    ASSERT_TRUE(afterHighSurrogate);
    EXPECT_EQ(afterHighSurrogate->dictation(u"a\xD83Dx"), u"x");
    // The prefix ends in a lone high surrogate. A dictation starting with a low surrogate would
    // pair with it across the span start, so only the plain letter is accepted.
    EXPECT_EQ(afterHighSurrogate->dictation(u"a\xD83D\xDE00"), std::nullopt);
}

TEST(DictationEditAnchor, ContainsSelectionsWithinTheSpanIncludingBothEnds) {
    const auto anchor = DictationEditAnchor::make(u"Hi Ana, and bye", {8, 0}, u"meet Jon. ");
    ASSERT_TRUE(anchor);
    const std::u16string pasted = u"Hi Ana, meet Jon. and bye";  // the span is [8, 18)
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    struct Row {
        const char* name;
        Range selection;
        std::u16string field;
        bool contained;
    };
    // Both ends count as inside. The span is found again in each row's field, so with "John." it
    // is [8, 19): caret 19 is in and 22 is not. Negative lengths and sums that would overflow are
    // refused.
    const Row rows[] = {
        {"caret at the start", {8, 0}, pasted, true},
        {"caret at the end", {18, 0}, pasted, true},
        {"the whole span", {8, 10}, pasted, true},
        {"a word inside", {13, 3}, pasted, true},
        {"caret just before the start", {7, 0}, pasted, false},
        {"caret just after the end", {19, 0}, pasted, false},
        {"reaching one before the start", {7, 2}, pasted, false},
        {"reaching one past the end", {17, 2}, pasted, false},
        {"select all", {0, 25}, pasted, false},
        {"negative length", {10, -1}, pasted, false},
        {"length that would overflow", {10, huge}, pasted, false},
        {"location that would overflow", {huge, 1}, pasted, false},
        {"caret at the end of a longer span", {22, 0}, u"Hi Ana, meet John. and bye", false},
        {"caret at the end of a longer span, shifted", {19, 0}, u"Hi Ana, meet John. and bye", true},
        {"text around the span changed", {8, 0}, u"Hi Anna, meet Jon. and bye", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(anchor->contains(row.selection, row.field), row.contained);
    }
}

}  // namespace
}  // namespace ovrin
