/*
 * Checks that the safety rule allows an insertion only when every fact about the destination
 * matches the capture, and that the refusal reason names the fact that differs. Each of the six
 * facts is flipped alone from an unchanged baseline. A final case with several facts changed shows
 * which reason is named first.
 */
#include "core/insertion/InsertionSafety.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace ovrin {
namespace {

using InsertionSafety::Facts;

// The baseline in which nothing moved: the four "same" facts are true, and the edit and password
// flags are false.
constexpr Facts unchanged{.sameApp = true,
                          .sameField = true,
                          .sameSelection = true,
                          .userEdited = false,
                          .secureField = false,
                          .sameContent = true};

TEST(InsertionSafety, InsertsOnlyWhenNothingAboutTheDestinationMovedAndSaysWhyNot) {
    EXPECT_TRUE(InsertionSafety::canInsert(unchanged));
    EXPECT_EQ(InsertionSafety::firstRefusal(unchanged), std::nullopt);

    // Pairs a pointer to one boolean member of Facts with the reason expected when only that
    // member is inverted.
    struct Flip {
        bool Facts::*fact;
        std::string_view reason;
    };
    const std::array<Flip, 6> flips = {{
        {&Facts::sameApp, "another application is in front"},
        {&Facts::sameField, "focus moved to another element"},
        {&Facts::sameSelection, "the caret or selection moved"},
        {&Facts::userEdited, "the user typed or clicked after the key press"},
        {&Facts::secureField, "the field is a password field"},
        {&Facts::sameContent, "the field's text changed"},
    }};
    for (const auto& flip : flips) {
        SCOPED_TRACE(flip.reason);
        Facts flipped = unchanged;
        // Inverts the chosen member through the pointer. For example, sameApp goes from true to
        // false and must yield "another application is in front", while secureField goes from
        // false to true.
        flipped.*flip.fact = !(flipped.*flip.fact);
        EXPECT_FALSE(InsertionSafety::canInsert(flipped));
        EXPECT_EQ(InsertionSafety::firstRefusal(flipped), flip.reason);
    }
}

TEST(InsertionSafety, APasswordFieldIsNamedBeforeAnythingElseThatMoved) {
    Facts facts;  // everything different
    facts.secureField = true;
    facts.userEdited = true;
    EXPECT_EQ(InsertionSafety::firstRefusal(facts), "the field is a password field");
}

}  // namespace
}  // namespace ovrin
