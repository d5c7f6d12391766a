/*
 * Drives the dictation formatter through example and edge cases, and checks word counting.
 * Preferred-spelling rewrites are checked against fixed cases and against a plain regex version
 * run on generated dictation. The formatter turns dictated lists into numbered or bulleted lines
 * and returns input unchanged when no rule applies. The spelling rewrite replaces whole-word,
 * case-insensitive matches of vocabulary terms with each term's own spelling, longest term first.
 */
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DictationSamples.h"
#include "core/text/DictationFormatting.h"
#include "core/text/DictationWords.h"
#include "core/text/Regex.h"
#include "core/text/Segmentation.h"

namespace ovrin {
// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace formatting_tests {

// One formatter case; its name becomes both the test name and the printed parameter.
struct FormattingCase {
    const char* name;
    std::string text;
    std::string expected;  // the text itself when no rule applies
};

void PrintTo(const FormattingCase& c, std::ostream* out) { *out << c.name; }

class ApplyFormatting : public testing::TestWithParam<FormattingCase> {};

TEST_P(ApplyFormatting, FormatsDictatedListsAndLeavesEverythingElse) {
    EXPECT_EQ(DictationFormatting::apply(GetParam().text), GetParam().expected);
}

// Returns its argument; it only marks cases whose expected text is the input itself.
std::string unchanged(const char* text) { return text; }

// In the numbered cases, the marker word, its comma or colon, and a joining "and" disappear, and
// each item's first letter is upper-cased. Fillers such as "Okay so" and "then" go with their
// markers. A kept introduction is followed by a blank line. A "Here are the steps." heading
// instead becomes "Here are the steps:" with one "- " line per following sentence.
INSTANTIATE_TEST_SUITE_P(
    Examples, ApplyFormatting,
    testing::Values(FormattingCase{"HeadingAndSentencesBecomeBullets",
                                   "Here are the steps. Open the box. Remove the tray. Plug it in.",
                                   "Here are the steps:\n- Open the box.\n- Remove the tray.\n- Plug it in."},
                    FormattingCase{"OrdinalsBecomeANumberedList",
                                   "First, open the lid. Second, pour the water. Third, press start.",
                                   "1. Open the lid.\n2. Pour the water.\n3. Press start."},
                    FormattingCase{"IntroductionAndConnectingAnd",
                                   "My list for today: one, buy milk, two, call the bank and three, book the flight.",
                                   "My list for today:\n\n1. Buy milk\n2. Call the bank\n3. Book the flight."},
                    FormattingCase{"FillersBelongToTheMarker",
                                   "Okay so first we check the logs then second we restart the server.",
                                   "1. We check the logs\n2. We restart the server."},
                    FormattingCase{"ItemPrefixAndColon", "The agenda. Item one: budget. Item two: hiring.",
                                   "The agenda.\n\n1. Budget.\n2. Hiring."},
                    FormattingCase{"NumberWithoutPunctuationOrPronoun", "We need two chairs and one table.",
                                   unchanged("We need two chairs and one table.")},
                    FormattingCase{"OnlyOneMarker", "Pick one. Then two more.", unchanged("Pick one. Then two more.")},
                    FormattingCase{"NumbersWithoutPunctuation", "Shopping list one eggs two bread",
                                   unchanged("Shopping list one eggs two bread")}),
    [](const auto& info) { return std::string(info.param.name); });

// Markers must count up from one without gaps and leave no item empty, and text already holding
// line-start hyphens or bullets stays as it is. "For one" is a marker only with a single space. A
// heading list needs 2 to 12 sentences after a "Here are" heading that names a list word and
// starts the text, leading whitespace being dropped. A question, or a sentence opening with "But"
// or "Actually", cancels the list. Upper-casing uses the full mapping of the first character, so
// "ß" becomes "SS" and an accent stays on its base letter.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ApplyFormatting,
    testing::Values(
        FormattingCase{"AlreadyHyphenList", "Groceries:\n- First, milk. Second, eggs.",
                       unchanged("Groceries:\n- First, milk. Second, eggs.")},
        FormattingCase{"AlreadyBulletList", "Here are the steps.\n\u2022 Open the box. Remove the tray. Plug it in.",
                       unchanged("Here are the steps.\n\u2022 Open the box. Remove the tray. Plug it in.")},
        FormattingCase{"HyphenWithoutLineBreakIsNotAList", "First, milk - fresh. Second, eggs.",
                       "1. Milk - fresh.\n2. Eggs."},
        FormattingCase{"MustStartAtOne", "Second, tea. Third, cake.", unchanged("Second, tea. Third, cake.")},
        FormattingCase{"MustBeConsecutive", "One, tea. Three, cake.", unchanged("One, tea. Three, cake.")},
        FormattingCase{"IntroductionNeitherClosedNorNamingAList", "We should do one, this. Two, that.",
                       unchanged("We should do one, this. Two, that.")},
        FormattingCase{"IntroductionWithListWordAfterItsLastSentence",
                       "Dinner is late. The steps are one, mix. Two, bake.",
                       "Dinner is late. The steps are\n\n1. Mix.\n2. Bake."},
        FormattingCase{"ListWordBeforeTheLastSentenceEndDoesNotCount", "The steps. We do one, mix. Two, bake.",
                       unchanged("The steps. We do one, mix. Two, bake.")},
        FormattingCase{"EmptyItem", "First, second, third, go.", unchanged("First, second, third, go.")},
        FormattingCase{"CardinalBeforeAPronoun", "One we plan. Two we build.", "1. We plan.\n2. We build."},
        FormattingCase{"ForOne", "For one, we test. Two, we ship.", "1. We test.\n2. We ship."},
        FormattingCase{"ForAndOneTwoSpacesApartNameNoNumber", "For  one, we test. Two, we ship.",
                       unchanged("For  one, we test. Two, we ship.")},
        FormattingCase{"DigitsAndSemicolons", "Steps: 1. Mix; 2. Bake; 3. Serve",
                       "Steps:\n\n1. Mix\n2. Bake\n3. Serve"},
        FormattingCase{"TenItemsAtMost",
                       "One, a. Two, b. Three, c. Four, d. Five, e. Six, f. Seven, g. Eight, h. Nine, i. Ten, j.",
                       "1. A.\n2. B.\n3. C.\n4. D.\n5. E.\n6. F.\n7. G.\n8. H.\n9. I.\n10. J."},
        FormattingCase{"LastItemKeepsItsAndAndComma", "First, tea and second, cake and,", "1. Tea\n2. Cake and,"},
        FormattingCase{"FirstCharacterUpperCasedAsTheUserSeesIt", "First, e\u0301lan. Second, \u00DFo.",
                       "1. E\u0301lan.\n2. SSo."},
        FormattingCase{"UpperCaseMarkers", "FIRST, tea. SECOND, cake.", "1. Tea.\n2. Cake."},
        FormattingCase{"TwoSentencesAreTooFew", "Here are the steps. Open the box.",
                       unchanged("Here are the steps. Open the box.")},
        FormattingCase{
            "ThirteenSentencesAreEnough",
            "Here are the steps. A a. B b. C c. D d. E e. F f. G g. H h. I i. J j. K k. L l.",
            "Here are the steps:\n- A a.\n- B b.\n- C c.\n- D d.\n- E e.\n- F f.\n- G g.\n- H h.\n- I i.\n- J "
            "j.\n- K k.\n- L l."},
        FormattingCase{
            "FourteenSentencesAreTooMany",
            "Here are the steps. A a. B b. C c. D d. E e. F f. G g. H h. I i. J j. K k. L l. M m.",
            unchanged("Here are the steps. A a. B b. C c. D d. E e. F f. G g. H h. I i. J j. K k. L l. M m.")},
        FormattingCase{"HeadingWithoutAListWord", "Here are some thoughts. Open the box. Remove the tray.",
                       unchanged("Here are some thoughts. Open the box. Remove the tray.")},
        FormattingCase{"HeadingMustBeginWithHereAre", "So here are the steps. Open the box. Remove the tray.",
                       unchanged("So here are the steps. Open the box. Remove the tray.")},
        FormattingCase{"HeadingAfterWhiteSpaceAndInCapitals",
                       " \n\tHERE ARE THE POINTS. Open the box. Remove the tray.",
                       "HERE ARE THE POINTS:\n- Open the box.\n- Remove the tray."},
        FormattingCase{"AQuestionIsNotAnItem", "Here are the steps. Open the box. Is it on?",
                       unchanged("Here are the steps. Open the box. Is it on?")},
        FormattingCase{"AContrastIsNotAnItem", "Here are the things. Buy milk. But skip eggs.",
                       unchanged("Here are the things. Buy milk. But skip eggs.")},
        FormattingCase{"ActuallyIsNotAnItem", "Here are the items. Milk. Actually no.",
                       unchanged("Here are the items. Milk. Actually no.")},
        FormattingCase{"Empty", "", unchanged("")},
        FormattingCase{"IllFormedTextThatNoRuleTouches", "caf\xC3 ok", unchanged("caf\xC3 ok")}),
    [](const auto& info) { return std::string(info.param.name); });

struct SpellingCase {
    const char* name;
    std::vector<std::string> vocabulary;
    std::string text;
    std::string expected;
};

void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }

class PreferredSpellings : public testing::TestWithParam<SpellingCase> {};

TEST_P(PreferredSpellings, RewritesWholeWordOccurrencesOfTerms) {
    EXPECT_EQ(DictationFormatting::preferredSpellings(GetParam().text, GetParam().vocabulary), GetParam().expected);
}

// A match needs no letter, digit or underscore on either side, so "Rosa's" matches but "go2" and
// "kubernetes_ctl" do not. "Open ai" applies first and leaves "Open ai", then "AI" rewrites its
// second word, giving "Open AI". Equal-length terms apply in vocabulary order, so the later "abc"
// overwrites "ABC". Matching folds case fully, so "STRASSE" finds "Straße", but accents and
// spacing must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferredSpellings,
    testing::Values(
        SpellingCase{"WholeWordsOnly",
                     {"iOS", "Kubernetes"},
                     "deploy to kubernetes from ios, not kubernetes_ctl or iosevka",
                     "deploy to Kubernetes from iOS, not kubernetes_ctl or iosevka"},
        SpellingCase{"TermIsLiteralNotAPattern", {"Node.js"}, "node.js, not nodexjs", "Node.js, not nodexjs"},
        SpellingCase{
            "MetacharactersAtTheEnds", {"C++", "(beta)"}, "I write c++ in (BETA) mode", "I write C++ in (beta) mode"},
        SpellingCase{"EmptyVocabulary", {}, "deploy to kubernetes", "deploy to kubernetes"},
        SpellingCase{"EmptyTerms", {"", ""}, "deploy to kubernetes", "deploy to kubernetes"},
        SpellingCase{"EveryOccurrence", {"Rosa"}, "rosa, ROSA and Rosa's", "Rosa, Rosa and Rosa's"},
        SpellingCase{"DigitTouchingIsNoWholeWord", {"Go"}, "go2 and 2go but go.", "go2 and 2go but Go."},
        SpellingCase{"LongerTermsFirst", {"AI", "Open ai"}, "open ai", "Open AI"},
        SpellingCase{"EqualLengthsKeepTheirOrder", {"ABC", "abc"}, "Abc", "abc"},
        SpellingCase{"FullCaseFolding", {"Stra\u00DFe"}, "die STRASSE hier", "die Stra\u00DFe hier"},
        SpellingCase{"AccentsMatter", {"caf\u00E9"}, "cafe and CAF\u00C9", "cafe and caf\u00E9"},
        SpellingCase{"PhraseAcrossTheSameSpacing", {"New York"}, "new york, new  york", "New York, new  york"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule as written: every term's pattern searched over the whole text.
std::string plainPreferredSpellings(std::string text, const std::vector<std::string>& vocabulary) {
    // Terms are stable-sorted by descending grapheme count, so equal lengths keep their vocabulary
    // order. Each term then runs over the text its predecessors already rewrote.
    std::vector<std::string> terms(vocabulary.begin(), vocabulary.end());
    std::ranges::stable_sort(terms, std::greater{}, [](const std::string& t) { return unicode::graphemeCount(t); });
    for (const std::string& term : terms) {
        if (term.empty()) {
            continue;
        }
        // The lookarounds reject a neighbouring letter, digit or underscore without consuming it,
        // and escape makes the term match literally.
        const unicode::Regex pattern(R"((?<![\p{L}\p{N}_]))" + unicode::Regex::escape(term) + R"((?![\p{L}\p{N}_]))",
                                     unicode::Regex::Options{.caseInsensitive = true});
        const auto matches = pattern.allMatches(text);
        // Replacing from the last match backwards keeps earlier matches' byte offsets valid even
        // when a replacement differs in length from the matched text.
        for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
            text.replace(match->whole().utf8.start, match->whole().utf8.length, term);
        }
    }
    return text;
}

TEST(PreferredSpellingsOracle, SameAsSearchingTheWholeTextForEveryTerm) {
    std::mt19937 random(31);
    // A vocabulary-sized pool: compiling a case-insensitive pattern is what costs here.
    std::vector<std::string> pool;
    // Every fifth entry is a phrase, giving 8 phrases and 32 words, each recased once here so the
    // vocabulary's own casing varies.
    for (int i = 0; i < 40; ++i) {
        const auto& source = i % 5 == 0 ? testing_samples::phrases() : testing_samples::words();
        pool.push_back(testing_samples::recased(
            random, source[std::uniform_int_distribution<std::size_t>(0, source.size() - 1)(random)]));
    }
    std::size_t changed = 0;
    for (int round = 0; round < 600; ++round) {
        const std::string text = testing_samples::dictation(random);
        std::vector<std::string> vocabulary;
        // Vocabularies of 0 to 6 terms are drawn with replacement, so duplicates and the empty
        // vocabulary both occur.
        for (int n = std::uniform_int_distribution<int>(0, 6)(random); n > 0; --n) {
            vocabulary.push_back(pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)]);
        }
        const std::string expected = plainPreferredSpellings(text, vocabulary);
        // ASSERT stops at the first mismatch and prints the generated text, which the fixed seed
        // reproduces.
        ASSERT_EQ(DictationFormatting::preferredSpellings(text, vocabulary), expected) << text;
        changed += expected != text ? 1 : 0;
    }
    // Requires more than 50 of the 600 rounds to change the text, so agreement is not just both
    // sides returning the input untouched.
    EXPECT_GT(changed, 50u);
}

TEST(DictationWords, CountsWordsNotPunctuationOrSpace) {
    struct Row {
        const char* text;
        std::size_t words;
    };
    // Punctuation-only and whitespace-only text counts zero; a contraction, a decimal number and
    // an accented word each count as one word.
    for (const Row& row : {Row{"Hello, world!", 2}, Row{"", 0}, Row{"  \n ", 0}, Row{"don't stop", 2},
                           Row{"It costs 3.50 dollars.", 4}, Row{"— … !!", 0}, Row{"caf\u00E9 na\u00EFve", 2}}) {
        EXPECT_EQ(DictationWords::count(row.text), row.words) << row.text;
    }
}

}  // namespace formatting_tests
}  // namespace ovrin
