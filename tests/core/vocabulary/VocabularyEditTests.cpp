/*
 * Table tests for VocabularyEdit's pure rules. add, replace and remove go through applying, which
 * returns a new list or throws a DictationFailure whose text names the refusal. mergingLearned,
 * areDuplicates, samenessKey and faultOf are checked directly. Lengths are counted in UTF-16 units
 * with a limit of 80, and a list holds at most 50 terms. Sameness ignores case but not accents,
 * and canonically equivalent spellings count as the same.
 */
#include "core/vocabulary/VocabularyEdit.h"

#include "core/common/DictationFailure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ovrin;

namespace {

using Terms = std::vector<std::string>;

// Distinct terms numbered from 0, used to build lists at or past the 50-term limit.
Terms numberedTerms(std::size_t count) {
    Terms terms;
    for (std::size_t i = 0; i < count; ++i) terms.push_back("term " + std::to_string(i));
    return terms;
}

// What an edit makes of a list: the new list, or the refusal's text.
struct Outcome {
    std::optional<Terms> terms;
    std::string refusal;
};

// Turns a refusal into its text so that refusals and new lists compare in one shape; any other
// exception escapes and fails the test.
Outcome apply(const VocabularyEdit& edit, const Terms& terms) {
    try {
        return {edit.applying(terms), {}};
    } catch (const DictationFailure& failure) {
        return {std::nullopt, failure.text()};
    }
}

const std::string invalid(VocabularyEdit::invalidTermMessage);
const std::string duplicate(VocabularyEdit::duplicateMessage);
const std::string full(VocabularyEdit::fullMessage);
const std::string changedElsewhere(VocabularyEdit::changedElsewhereMessage);

struct Row {
    const char* name;
    VocabularyEdit edit;
    Terms before;
    std::optional<Terms> after;  // nothing: refused with `refusal`
    // Left empty on rows that expect a new list.
    std::string refusal = {};
};

// Comparing with a copy afterwards shows the edit left the list it was given as it was.
void check(const Row& row) {
    SCOPED_TRACE(row.name);
    const Terms original = row.before;
    const auto outcome = apply(row.edit, row.before);
    EXPECT_EQ(row.before, original) << "the list passed in must not change";
    if (row.after) {
        // ASSERT stops this row before an empty result is dereferenced, and the message shows the
        // unexpected refusal.
        ASSERT_TRUE(outcome.terms) << "refused with: " << outcome.refusal;
        EXPECT_EQ(*outcome.terms, *row.after);
    } else {
        EXPECT_FALSE(outcome.terms);
        EXPECT_EQ(outcome.refusal, row.refusal);
    }
}

TEST(VocabularyEdit, AddCleansChecksAndAppends) {
    const std::string eighty(80, 'a');
    // 79 units plus an emoji outside the Basic Multilingual Plane, which counts as two.
    const std::string emojiAt81 = std::string(79, 'a') + "😀";
    // 78 units plus the two-unit emoji makes exactly 80.
    const std::string emojiAt80 = std::string(78, 'a') + "😀";
    // Trimming uses Unicode white space, including ideographic space, line separator and next
    // line, and the length is counted after trimming. Control and format characters inside are
    // refused, and a trailing zero-width space is not trimmed. An invalid term is reported before
    // a duplicate, and a duplicate before a full list; a new term on a list already past 50 is
    // refused as full.
    const Row rows[] = {
        {"surrounding spaces are trimmed", VocabularyEdit::add("  Jon  "), {"Ada"}, Terms{"Ada", "Jon"}},
        {"trailing tab and newline are trimmed", VocabularyEdit::add("Jon\t\n"), {}, Terms{"Jon"}},
        {"other Unicode spaces and breaks are trimmed", VocabularyEdit::add("\u3000Jon\u2028\u0085"), {}, Terms{"Jon"}},
        {"only spaces", VocabularyEdit::add("   "), {}, std::nullopt, invalid},
        {"empty", VocabularyEdit::add(""), {}, std::nullopt, invalid},
        {"exactly 80 units", VocabularyEdit::add(eighty), {}, Terms{eighty}},
        {"81 units", VocabularyEdit::add(eighty + "a"), {}, std::nullopt, invalid},
        {"80 units counted after trimming", VocabularyEdit::add("  " + eighty + "  "), {}, Terms{eighty}},
        {"emoji reaching 80 units", VocabularyEdit::add(emojiAt80), {}, Terms{emojiAt80}},
        {"emoji reaching 81 units", VocabularyEdit::add(emojiAt81), {}, std::nullopt, invalid},
        {"tab inside", VocabularyEdit::add("New\tYork"), {}, std::nullopt, invalid},
        {"zero-width joiner inside", VocabularyEdit::add("a\u200Db"), {}, std::nullopt, invalid},
        {"directional mark inside", VocabularyEdit::add("a\u200Fb"), {}, std::nullopt, invalid},
        {"zero-width space at the end is not white space", VocabularyEdit::add("Jon\u200B"), {}, std::nullopt, invalid},
        {"case-insensitive duplicate", VocabularyEdit::add("nasa"), {"NASA"}, std::nullopt, duplicate},
        {"duplicate after trimming", VocabularyEdit::add(" NASA "), {"NASA"}, std::nullopt, duplicate},
        {"full lower-casing: Σ and σ", VocabularyEdit::add("ΣΟΦΙΑ"), {"σοφια"}, std::nullopt, duplicate},
        {"decomposed duplicate of a composed term",
         VocabularyEdit::add("Cafe\u0301"),
         {"café"},
         std::nullopt,
         duplicate},
        {"accents make a different term", VocabularyEdit::add("Café"), {"cafe"}, Terms{"cafe", "Café"}},
        {"the 50th term", VocabularyEdit::add("last"), numberedTerms(49),
         [] {
             // Forty-nine numbered terms plus the new one: the 50th term is still accepted.
             auto terms = numberedTerms(49);
             terms.push_back("last");
             return terms;
         }()},
        {"a 51st term", VocabularyEdit::add("extra"), numberedTerms(50), std::nullopt, full},
        {"a duplicate in a full list reports the duplicate", VocabularyEdit::add("TERM 3"), numberedTerms(50),
         std::nullopt, duplicate},
        {"an invalid term in a full list reports the term", VocabularyEdit::add(" "), numberedTerms(50), std::nullopt,
         invalid},
        {"a list the service made longer than 50", VocabularyEdit::add("extra"), numberedTerms(60), std::nullopt, full},
    };
    for (const auto& row : rows) check(row);
}

TEST(VocabularyEdit, ReplaceKeepsThePositionAndSkipsTheOldTerm) {
    // Replace writes the cleaned text at the first exact match, and the duplicate check skips only
    // that slot, so other spellings of the old term still clash. An old term that is absent, or
    // present only in another case, gives changedElsewhere, but an invalid replacement is reported
    // before that. Replacing never counts against the 50-term limit.
    const Row rows[] = {
        {"in place", VocabularyEdit::replace("Jon", "John"), {"Ada", "Jon", "Bo"}, Terms{"Ada", "John", "Bo"}},
        {"case change of the same term",
         VocabularyEdit::replace("Jon", "jon"),
         {"Ada", "Jon", "Bo"},
         Terms{"Ada", "jon", "Bo"}},
        {"replacement is cleaned", VocabularyEdit::replace("Jon", "  John\n"), {"Jon"}, Terms{"John"}},
        {"replacement is invalid", VocabularyEdit::replace("Jon", "\t"), {"Jon"}, std::nullopt, invalid},
        {"replacement duplicates another term",
         VocabularyEdit::replace("Jon", "ada"),
         {"Ada", "Jon"},
         std::nullopt,
         duplicate},
        {"another spelling of the old term is still a duplicate",
         VocabularyEdit::replace("Jon", "JON"),
         {"Jon", "jon"},
         std::nullopt,
         duplicate},
        {"old term gone", VocabularyEdit::replace("Jon", "John"), {"Ada"}, std::nullopt, changedElsewhere},
        {"old term only in another case",
         VocabularyEdit::replace("Jon", "John"),
         {"jon"},
         std::nullopt,
         changedElsewhere},
        {"invalid replacement of a gone term reports the replacement",
         VocabularyEdit::replace("Jon", ""),
         {"Ada"},
         std::nullopt,
         invalid},
        {"only the first exact match is replaced",
         VocabularyEdit::replace("Jon", "John"),
         {"Jon", "Ada", "Jon"},
         Terms{"John", "Ada", "Jon"}},
        {"capacity does not apply", VocabularyEdit::replace("term 7", "seven"), numberedTerms(50),
         [] {
             // The full list with index 7 ("term 7") renamed in place.
             auto terms = numberedTerms(50);
             terms[7] = "seven";
             return terms;
         }()},
    };
    for (const auto& row : rows) check(row);
}

TEST(VocabularyEdit, RemoveDeletesEveryExactCopyAndNothingElse) {
    // Remove neither trims nor folds case, but a canonically equivalent spelling matches. It
    // deletes every copy, and a term that is absent is not an error.
    const Row rows[] = {
        {"every exact copy, not another case",
         VocabularyEdit::remove("Jon"),
         {"Jon", "Ada", "jon", "Jon"},
         Terms{"Ada", "jon"}},
        {"no trimming", VocabularyEdit::remove(" Jon"), {"Jon"}, Terms{"Jon"}},
        {"canonically equal spelling", VocabularyEdit::remove("Cafe\u0301"), {"Café", "Ada"}, Terms{"Ada"}},
        {"absent term is not an error", VocabularyEdit::remove("Bo"), {"Ada"}, Terms{"Ada"}},
        {"from an empty list", VocabularyEdit::remove("Bo"), {}, Terms{}},
    };
    for (const auto& row : rows) check(row);
}

TEST(VocabularyEdit, LearningFixesCaseAppendsOrLeavesTheListAlone) {
    struct LearnRow {
        const char* name;
        std::string term;
        Terms before;
        Terms after;
    };
    // numberedTerms spells index 4 as "term 4", so learning "Term 4" is a case fix that needs no
    // free slot.
    const auto fifty = numberedTerms(50);
    auto fiftyFixed = fifty;
    fiftyFixed[4] = "Term 4";
    // mergingLearned never throws. It takes the term untrimmed and respells the first
    // case-insensitive match in place. It appends a new term only while the list has room, and it
    // leaves the list alone for an empty term or one over 80 units.
    const LearnRow rows[] = {
        {"fixes the capitalisation in place", "iPhone", {"Ada", "iphone", "Bo"}, {"Ada", "iPhone", "Bo"}},
        {"same spelling changes nothing", "iPhone", {"iPhone"}, {"iPhone"}},
        {"only the first duplicate is touched", "NASA", {"nasa", "Nasa"}, {"NASA", "Nasa"}},
        {"appends a new term", "Ovrin", {"Ada"}, {"Ada", "Ovrin"}},
        {"full list: nothing appended", "Ovrin", fifty, fifty},
        {"full list: a case fix still happens", "Term 4", fifty, fiftyFixed},
        {"empty term", "", {"Ada"}, {"Ada"}},
        {"81 units", std::string(81, 'x'), {"Ada"}, {"Ada"}},
        {"80 units", std::string(80, 'x'), {}, {std::string(80, 'x')}},
        {"not trimmed", " Ada", {}, {" Ada"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VocabularyEdit::mergingLearned(row.term, row.before), row.after);
    }
}

// Case is folded for titlecase digraphs as well, and composed and decomposed accents compare
// equal. Accents without their letter case, trailing spaces, and ß against SS stay different.
TEST(VocabularyEdit, SamenessIgnoresCaseButNotMarks) {
    EXPECT_TRUE(VocabularyEdit::areDuplicates("NASA", "nasa"));
    EXPECT_TRUE(VocabularyEdit::areDuplicates("Ǆ", "ǆ"));
    EXPECT_TRUE(VocabularyEdit::areDuplicates("Ångström", "A\u030Angstro\u0308m"));
    EXPECT_FALSE(VocabularyEdit::areDuplicates("Café", "cafe"));
    EXPECT_FALSE(VocabularyEdit::areDuplicates("Jon", "Jon "));
    EXPECT_EQ(VocabularyEdit::samenessKey("CAFE\u0301"), VocabularyEdit::samenessKey("café"));
    EXPECT_NE(VocabularyEdit::samenessKey("Straße"), VocabularyEdit::samenessKey("STRASSE"));
}

// A stored list is judged term by term without cleaning: whatever cleanedTerm would have
// trimmed or refused is a fault, named so that a refusal can say which.
TEST(VocabularyEdit, FaultOfATermTakenAsItIs) {
    using Fault = VocabularyEdit::TermFault;
    // Allowed inside a term: a no-break space. Refused: control and format characters, including a
    // zero-width space even at the end.
    const struct {
        const char* name;
        std::string term;
        Fault fault;
    } rows[] = {
        {"a plain term", "New York", Fault::none},
        {"a no-break space inside", "New\u00A0York", Fault::none},
        {"80 units", std::string(78, 'a') + "😀", Fault::none},
        {"empty", "", Fault::empty},
        {"only white space", " \u3000\n", Fault::empty},
        {"a space before", " Jon", Fault::surroundingWhiteSpace},
        {"a line break after", "Jon\n", Fault::surroundingWhiteSpace},
        {"81 units", std::string(79, 'a') + "😀", Fault::tooLong},
        {"a NUL inside", std::string("Jo\0n", 4), Fault::controlOrFormat},
        {"a zero-width space at the end", "Jon\u200B", Fault::controlOrFormat},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VocabularyEdit::faultOf(row.term), row.fault);
        // Cross-checks faultOf against add: a term with no fault, or with only surrounding white
        // space that add trims, is accepted, and every other fault is refused.
        EXPECT_EQ(row.fault == Fault::none || row.fault == Fault::surroundingWhiteSpace,
                  apply(VocabularyEdit::add(row.term), {}).terms.has_value())
            << "the client's own add agrees";
    }
}

}  // namespace
