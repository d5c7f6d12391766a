/*
 * Tests the ShortcutChoice conversions. allShortcutChoices lists the three choices in the order
 * given. Each choice maps to a raw string and a title, and shortcutChoiceFromRaw accepts only the
 * exact raw string. It also pins which choice defaultShortcutChoice returns for each pair of
 * flags.
 */
#include "core/shortcut/ShortcutChoice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace ovrin {

// Prints a choice by its raw value in assertion failures.
static void PrintTo(ShortcutChoice choice, std::ostream* os) { *os << rawValue(choice); }

namespace {

struct Named {
    ShortcutChoice choice;
    std::string raw;
    std::string title;
};

TEST(ShortcutChoice, EveryChoiceRoundTripsThroughItsRawValueInCaseOrder) {
    const std::vector<Named> expected = {
        {ShortcutChoice::fn, "fn", "Fn"},
        {ShortcutChoice::rightOption, "rightOption", "Right Alt"},
        {ShortcutChoice::controlOptionSpace, "controlOptionSpace", "Control + Alt + Space"},
    };
    const auto& all = allShortcutChoices();
    // ASSERT ends the test on a size mismatch, so the index loop never reads past the end of all.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Named& row = expected[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(all[i], row.choice);
        EXPECT_EQ(rawValue(row.choice), row.raw);
        EXPECT_EQ(title(row.choice), row.title);
        EXPECT_EQ(shortcutChoiceFromRaw(row.raw), row.choice);
    }
}

struct Rejected {
    std::string name;
    std::string raw;
};

void PrintTo(const Rejected& row, std::ostream* os) { *os << row.name; }

class RejectedRawValue : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedRawValue, YieldsNothing) { EXPECT_EQ(shortcutChoiceFromRaw(GetParam().raw), std::nullopt); }

// Each rejected string differs from a valid raw value by case, blanks, a trailing newline or NUL,
// a title, or being a bare prefix. Parsing must therefore compare whole strings exactly; the
// three-argument string keeps the NUL.
INSTANTIATE_TEST_SUITE_P(ShortcutChoice, RejectedRawValue,
                         testing::Values(Rejected{"CapitalisedFirstLetter", "RightOption"},
                                         Rejected{"AllLowerCase", "rightoption"}, Rejected{"UpperCaseFn", "FN"},
                                         Rejected{"TitleCaseFn", "Fn"}, Rejected{"TrailingBlank", "rightOption "},
                                         Rejected{"LeadingBlank", " fn"}, Rejected{"TrailingNewline", "fn\n"},
                                         Rejected{"Empty", ""}, Rejected{"TrailingNul", std::string("fn\0", 3)},
                                         Rejected{"TitleInsteadOfRawValue", "Right Alt"},
                                         Rejected{"Prefix", "control"}),
                         [](const testing::TestParamInfo<Rejected>& info) { return info.param.name; });

// When the first flag is true the result is fn whatever the second flag is; when it is false, the
// second flag chooses controlOptionSpace over rightOption.
TEST(ShortcutChoice, DefaultIsFnWhereSeenThenRightAltUnlessItIsAltGr) {
    EXPECT_EQ(defaultShortcutChoice(true, false), ShortcutChoice::fn);
    EXPECT_EQ(defaultShortcutChoice(true, true), ShortcutChoice::fn);
    EXPECT_EQ(defaultShortcutChoice(false, false), ShortcutChoice::rightOption);
    EXPECT_EQ(defaultShortcutChoice(false, true), ShortcutChoice::controlOptionSpace);
}

}  // namespace
}  // namespace ovrin
