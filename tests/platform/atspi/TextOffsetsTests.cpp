// Offsets that toolkits report over AT-SPI, turned into UTF-16 code units.
#include "platform/atspi/TextOffsets.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace ovrin::platform {
namespace {

using Range = TextInsertionTarget::Range;
// points are the offsets GTK and most toolkits report, and units are Qt's UTF-16 offsets passed
// through.
constexpr auto points = TextOffsetUnit::codePoints;
constexpr auto units = TextOffsetUnit::utf16CodeUnits;

// offset is in unit, and expected is in UTF-16 code units, or nullopt when the offset is out of
// range.
struct OffsetCase {
    const char* name;
    std::string text;
    std::int64_t offset;
    TextOffsetUnit unit;
    std::optional<std::int64_t> expected;
};

void PrintTo(const OffsetCase& c, std::ostream* out) { *out << c.name; }

class Utf16Offset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(Utf16Offset, CountsInUtf16CodeUnits) {
    const auto& c = GetParam();
    EXPECT_EQ(utf16Offset(c.text, c.offset, c.unit), c.expected);
}

// Worked example for "AfterAnEmoji": in "a😀bc", code point offset 3 covers a (1 unit), the emoji
// (2 units) and b (1 unit), giving 4. An offset equal to the length is accepted and one past it is
// not. The combining mark counts as its own code point.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Offset,
    ::testing::Values(OffsetCase{"AsciiCodePoints", "hello", 3, points, 3},
                      OffsetCase{"BmpAccentsAreOneUnitEach", "caf\u00e9 cr\u00e8me", 6, points, 6},
                      // An emoji is one code point but two UTF-16 units: everything after it moves by one.
                      OffsetCase{"AfterAnEmoji", "a\U0001F600bc", 3, points, 4},
                      OffsetCase{"JustBeforeAnEmoji", "a\U0001F600bc", 1, points, 1},
                      OffsetCase{"JustAfterAnEmoji", "a\U0001F600bc", 2, points, 3},
                      OffsetCase{"AfterTwoAstralCharacters", "\U0001F44B\U0001D11Ex", 3, points, 5},
                      OffsetCase{"EndOfTextAfterEmoji", "a\U0001F600", 2, points, 3},
                      OffsetCase{"CjkIsOneUnit", "\u6f22\u5b57", 2, points, 2},
                      OffsetCase{"CombiningMarkCountsOnItsOwn", "e\u0301x", 2, points, 2},
                      OffsetCase{"PastTheEndIsNothing", "abc", 4, points, std::nullopt},
                      OffsetCase{"NegativeIsNothing", "abc", -1, points, std::nullopt},
                      OffsetCase{"EmptyTextStart", "", 0, points, 0},
                      // Qt already counts UTF-16 units: its offsets pass through, checked against the length.
                      OffsetCase{"QtAfterAnEmoji", "a\U0001F600bc", 4, units, 4},
                      OffsetCase{"QtEndOfText", "a\U0001F600bc", 5, units, 5},
                      OffsetCase{"QtPastTheEndIsNothing", "a\U0001F600bc", 6, units, std::nullopt},
                      OffsetCase{"QtNegativeIsNothing", "abc", -1, units, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Ranges are a start and a length in UTF-16 units. In "x😀yz", code point 1 maps to 1 and code
// point 3 maps to 4, giving {1, 3}. Offset 4 maps to 5 with length 0. Offset 9 is past the end, so
// the whole range is nullopt.
TEST(Utf16Range, EitherOrderGivesTheSameRange) {
    const std::string text = "x\U0001F600yz";
    EXPECT_EQ(utf16Range(text, 1, 3, points), (Range{1, 3}));
    EXPECT_EQ(utf16Range(text, 3, 1, points), (Range{1, 3}));
    EXPECT_EQ(utf16Range(text, 4, 4, points), (Range{5, 0}));
    EXPECT_EQ(utf16Range(text, 1, 4, units), (Range{1, 3}));
    EXPECT_EQ(utf16Range(text, 1, 9, points), std::nullopt);
}

// "Qt" matches in any case, and every other name, the empty one too, falls back to code points.
TEST(TextOffsetUnit, QtCountsUtf16AndEveryOtherToolkitCodePoints) {
    EXPECT_EQ(textOffsetUnitOf("Qt"), units);
    EXPECT_EQ(textOffsetUnitOf("QT"), units);
    EXPECT_EQ(textOffsetUnitOf("GTK"), points);
    EXPECT_EQ(textOffsetUnitOf("gtk"), points);
    EXPECT_EQ(textOffsetUnitOf("Chromium"), points);
    EXPECT_EQ(textOffsetUnitOf("Gecko"), points);
    EXPECT_EQ(textOffsetUnitOf(""), points);
}

}  // namespace
}  // namespace ovrin::platform
