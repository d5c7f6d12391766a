/*
 * Tests CleanupPolicy's rules for tidying dictated text. These cover the time allowed for a model
 * to finish, the fast path that returns text without the model, whether a model's reply is
 * accepted, and whether that reply keeps every word the speaker meant. They also cover the
 * normalization, tokens and repetition collapsing those checks rest on. Most suites are tables
 * whose row names state the rule each row pins down. Normalization is also compared with plain
 * regex rewrites on 2000 random dictation samples.
 */
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DictationSamples.h"
#include "core/text/CleanupPolicy.h"
#include "core/text/Regex.h"
#include "core/text/Unicode.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;

// The gap before the i-th word is separators[i % size]. With five separators, the first gap
// therefore uses the second one, and the gaps cycle from there.
std::string words(std::size_t count, const std::vector<std::string>& separators = {" "}) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += separators[i % separators.size()];
        }
        text += "word";
    }
    return text;
}

// Concatenates the piece the given number of times; zero times gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// One row: the row's name for test output, the transcript, and the budget expected for it.
struct BudgetCase {
    const char* name;
    std::string transcript;
    std::chrono::seconds expected;
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class CompletionBudget : public testing::TestWithParam<BudgetCase> {};

// The budget comes from the transcript alone, so each row needs no model or timing.
TEST_P(CompletionBudget, GrowsWithLengthAndEditingWork) {
    EXPECT_EQ(CleanupPolicy::completionBudget(GetParam().transcript), GetParam().expected);
}

// The tiers are 1s up to 25 pieces, 2s up to 75, 3s up to 150 and 5s beyond. Any white space
// separates, and a free-standing dash is a piece: 13 words plus 13 dashes make 26, giving 2s. A
// spoken control word, a correction cue or a short list raises a short text to 2s, even at exactly
// 25 words. That raise never lowers a longer tier, and a control word inside another word does not
// count.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionBudget,
    testing::Values(BudgetCase{"Empty", "", 1s}, BudgetCase{"FourPlainWords", "The demo went well.", 1s},
                    BudgetCase{"TwentyFiveWords", words(25), 1s}, BudgetCase{"TwentySixWords", words(26), 2s},
                    BudgetCase{"SeventyFiveWords", words(75), 2s}, BudgetCase{"SeventySixWords", words(76), 3s},
                    BudgetCase{"HundredFiftyWords", words(150), 3s}, BudgetCase{"HundredFiftyOneWords", words(151), 5s},
                    BudgetCase{"TwoHundredWords", words(200), 5s},
                    BudgetCase{"AnyWhiteSpaceSeparates", words(26, {"\t", "\n", "\u00A0", "\u2003", "  \r\n"}), 2s},
                    BudgetCase{"PunctuationPiecesCount", words(13, {" \u2014 "}) + " \u2014", 2s},
                    BudgetCase{"ControlWord", "I said comma twice", 2s},
                    BudgetCase{"ControlWordInCapitals", "NEW LINE please", 2s},
                    BudgetCase{"ControlWordInsideAWord", "The commander said so", 1s},
                    BudgetCase{"ControlWordInTwentyFiveWords", words(24) + " separately", 2s},
                    BudgetCase{"ControlWordDoesNotLowerALongerTier", words(99) + " comma", 3s},
                    BudgetCase{"ShortCorrection", "Meet me Sunday no sorry Saturday", 2s},
                    BudgetCase{"ShortList", "First, tea. Second, cake.", 2s}),
    [](const auto& info) { return std::string(info.param.name); });

// Without text, the row expects fastResult to return nothing, meaning the model must run. With
// text, the row expects that text and outcome.
struct FastCase {
    const char* name;
    std::string transcript;
    std::vector<std::string> vocabulary;
    std::optional<std::string> text;  // nothing: the model is needed
    CleanupOutcome outcome = CleanupOutcome::unchanged;
};

void PrintTo(const FastCase& c, std::ostream* out) { *out << c.name; }

class FastResult : public testing::TestWithParam<FastCase> {};

// The fast result's text is streamed on a mismatch so a failing row shows what came back. A fast
// result never carries a notice.
TEST_P(FastResult, SkipsTheModelOnlyForTextThatNeedsNoEditing) {
    const FastCase& c = GetParam();
    const std::optional<CleanupResult> result = CleanupPolicy::fastResult(c.transcript, c.vocabulary);
    ASSERT_EQ(result.has_value(), c.text.has_value()) << (result ? result->text : "");
    if (result) {
        EXPECT_EQ(result->text, *c.text);
        EXPECT_EQ(result->outcome, c.outcome);
        EXPECT_EQ(result->notice, std::nullopt);
    }
}

// Short aliases keep the table rows on one line.
const auto changed = CleanupOutcome::changed;
const auto unchanged = CleanupOutcome::unchanged;

// The fast path needs a capital letter first (a decomposed accent is fine), and a final period,
// question mark or exclamation mark with nothing after it. It rejects fillers, "no", correction
// cues in any case, spoken controls, and repeats of up to four words, including "it it's". It also
// rejects list requests. Sentences after a lead-in or "First,"/"Second," are laid out as a list,
// and vocabulary spellings are applied. The outcome is changed only when the text differs, and
// trimming alone counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, FastResult,
    testing::Values(
        FastCase{"CleanSentence", "The demo went well.", {}, "The demo went well.", unchanged},
        FastCase{"NoCapital", "the demo went well", {}, std::nullopt},
        FastCase{"NoFinalMark", "The demo went well", {}, std::nullopt},
        FastCase{"Ellipsis", "The demo went well\u2026", {}, std::nullopt},
        FastCase{"CombiningMarkOnTheFinalPeriod", "The demo went well.\u0301", {}, std::nullopt},
        FastCase{"QuestionMark", "Is it done?", {}, "Is it done?", unchanged},
        FastCase{"ExclamationMark", "Wow!", {}, "Wow!", unchanged},
        FastCase{"AccentedCapital", "E\u0301lan is key.", {}, "E\u0301lan is key.", unchanged},
        FastCase{"FirstCharacterNotALetter", "\"Hi,\" she said.", {}, std::nullopt},
        FastCase{"Digit", "3 apples.", {}, std::nullopt}, FastCase{"ContainsNo", "No problem.", {}, std::nullopt},
        FastCase{"Filler", "Um, the demo went well.", {}, std::nullopt},
        FastCase{"CorrectionCueInCapitals", "We meet MONDAY, I MEAN Tuesday.", {}, std::nullopt},
        FastCase{"SpokenControl", "Hi Alex comma see you.", {}, std::nullopt},
        FastCase{"Repetition", "The the demo went well.", {}, std::nullopt},
        FastCase{"RepetitionOfFourWords", "I want to go I want to go home.", {}, std::nullopt},
        FastCase{"RepetitionUpToAnApostrophe", "It it's fine.", {}, std::nullopt},
        FastCase{"RepetitionOfAWordWithMarks", "Fe\u0323\u0301mi fe\u0323\u0301mi said so.", {}, std::nullopt},
        FastCase{"WordThatStartsLikeTheOneBefore", "The theory is sound.", {}, "The theory is sound.", unchanged},
        FastCase{"ListRequestNeedsTheModel", "My packing list is ready.", {}, std::nullopt},
        FastCase{"BulletedListWithoutTheModel",
                 "Here are the steps. Open the box. Remove the tray. Plug it in.",
                 {},
                 "Here are the steps:\n- Open the box.\n- Remove the tray.\n- Plug it in.",
                 changed},
        FastCase{"NumberedListGetsSpellings",
                 "First, deploy kubernetes. Second, test ios.",
                 {"Kubernetes", "iOS"},
                 "1. Deploy Kubernetes.\n2. Test iOS.",
                 changed},
        FastCase{
            "SpellingsChangeIt", "We ship kubernetes today.", {"Kubernetes"}, "We ship Kubernetes today.", changed},
        FastCase{"SpellingAlreadyRight",
                 "We ship Kubernetes today.",
                 {"Kubernetes"},
                 "We ship Kubernetes today.",
                 unchanged},
        FastCase{"TrimmingChangesIt", "  The demo went well.\n", {}, "The demo went well.", changed},
        FastCase{"Empty", "", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// candidate is the model's reply and original is the transcript it came from.
struct AcceptCase {
    const char* name;
    std::string candidate;
    std::string original;
    bool accepted;
};

void PrintTo(const AcceptCase& c, std::ostream* out) { *out << c.name; }

class Accept : public testing::TestWithParam<AcceptCase> {};

// accept checks a reply's shape and length against the original, and it also checks its words:
// "Ship it now." adds a word and is refused.
TEST_P(Accept, LetsOnlyPlausibleFaithfulTextThrough) {
    EXPECT_EQ(CleanupPolicy::accept(GetParam().candidate, GetParam().original), GetParam().accepted);
}

// Fillers are neither content nor literals, so these texts differ only in length.
const std::string original100 = "Ship it" + repeated(" um", 31);
// "Ship it" (7 characters) plus four " um" (12) and a period make 20 characters.
const std::string original20 = "Ship it um um um um.";
// 7 + 24 × 3 = 79 characters.
const std::string original79 = "Ship it" + repeated(" um", 24);

// Against the 100-character original, "Ship it" with eight " um" is 31 characters. A period makes
// 32, which is refused, and two make 33, which passes. A combining mark adds no character. With 64
// " um" the reply is 199 characters: one period (200) passes and two (201) fail. A 20-character
// original allows up to 100. A 79-character original accepts an 8-character reply. White space is
// trimmed before a leading brace or code fence is looked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, Accept,
    testing::Values(
        AcceptCase{"Faithful", "Meet me Saturday at noon.", "Meet me Sunday no sorry Saturday at noon", true},
        AcceptCase{"TrimmedFirst", "\n Meet me Saturday at noon. \n", "Meet me Sunday no sorry Saturday at noon", true},
        AcceptCase{"Structure", R"({"text": "Ship it."})", "Ship it", false},
        AcceptCase{"StructureAfterWhiteSpace", "  \n{ Ship it }", "Ship it", false},
        AcceptCase{"CodeFence", "```\nShip it.\n```", "Ship it", false}, AcceptCase{"Empty", "", "Ship it", false},
        AcceptCase{"OnlyWhiteSpace", " \n\t", "Ship it", false},
        AcceptCase{"ThirtyTwoOfAHundredIsTooShort", "Ship it" + repeated(" um", 8) + ".", original100, false},
        AcceptCase{"ThirtyThreeOfAHundredPasses", "Ship it" + repeated(" um", 8) + "..", original100, true},
        AcceptCase{"CombiningMarksAddNoCharacters", "Ship it" + repeated(" um", 8) + ".\u0301", original100, false},
        AcceptCase{"TwoHundredOfAHundredPasses", "Ship it" + repeated(" um", 64) + ".", original100, true},
        AcceptCase{"TwoHundredOneOfAHundredIsTooLong", "Ship it" + repeated(" um", 64) + "..", original100, false},
        AcceptCase{"HundredOfTwentyPasses", "Ship it" + repeated(" um", 31), original20, true},
        AcceptCase{"HundredOneOfTwentyIsTooLong", "Ship it" + repeated(" um", 31) + ".", original20, false},
        AcceptCase{"ShortOriginalsHaveNoLowerLimit", "Ship it.", original79, true},
        AcceptCase{"LengthIsNotEnough", "Ship it now.", "Ship it", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The original comes first here, but preservesWords takes the candidate first.
struct PreservationCase {
    const char* name;
    std::string original;
    std::string candidate;
    bool preserved;
};

void PrintTo(const PreservationCase& c, std::ostream* out) { *out << c.name; }

class PreservesWords : public testing::TestWithParam<PreservationCase> {};

// The arguments are passed as candidate then original, matching the function rather than the field
// order.
TEST_P(PreservesWords, KeepsEverythingTheSpeakerMeant) {
    EXPECT_EQ(CleanupPolicy::preservesWords(GetParam().candidate, GetParam().original), GetParam().preserved);
}

// After a cue like "no sorry" or "actually", the abandoned word may go only if the cue goes too,
// and the replacement must stay. A restart such as "send it" may go with its cue only when it
// repeats the phrase. Digits and currency signs are literals that must match in order. Spoken
// controls and quote words must become punctuation, unless talked about as words. List connectors
// may drop only in a requested list. "no" never collapses. Canonically equivalent accents match,
// but a dropped accent does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreservesWords,
    testing::Values(
        PreservationCase{"CorrectionResolved", "Meet me Sunday no sorry Saturday at noon", "Meet me Saturday at noon.",
                         true},
        PreservationCase{"CorrectionKeptWhole", "Meet me Sunday no sorry Saturday at noon",
                         "Meet me Sunday, no sorry, Saturday at noon.", true},
        PreservationCase{"ChatterRemovedButAbandonedWordKept", "Meet me Sunday no sorry Saturday at noon",
                         "Meet me Sunday Saturday at noon.", false},
        PreservationCase{"ReplacementDropped", "Meet me Sunday no sorry Saturday at noon", "Meet me at noon.", false},
        PreservationCase{"ChainedCorrections", "We need ten actually twelve no sorry fourteen chairs",
                         "We need fourteen chairs.", true},
        PreservationCase{"SendItTo", "Send the report to Ben actually send it to Rosa", "Send the report to Rosa.",
                         true},
        PreservationCase{"FillerAndStutter", "um I think I think this might work", "I think this might work.", true},
        PreservationCase{"NegationsNeverCollapse", "No no I said no", "No, I said no.", false},
        PreservationCase{"DroppedWord", "Call the bank about the invoice tomorrow", "Call the bank about the invoice.",
                         false},
        PreservationCase{"AddedWord", "Call the bank about the invoice tomorrow",
                         "Please call the bank about the invoice tomorrow.", false},
        PreservationCase{"NumberAsWord", "Order 12 boxes", "Order twelve boxes.", false},
        PreservationCase{"PercentWordDropped", "The total is 15 percent", "The total is 15%.", false},
        PreservationCase{"SpokenControlsCarriedOut",
                         "Hi Alex comma new paragraph the preview is live period new paragraph Cheers comma Sam",
                         "Hi Alex,\n\nThe preview is live.\n\nCheers, Sam", true},
        PreservationCase{"SpokenControlNotCarriedOut", "Type a comma here", "Type a here", false},
        PreservationCase{"ControlWordTalkedAbout", "Type the word comma here", "Type the word \"comma\" here.", true},
        PreservationCase{"ControlWordTalkedAboutMustStay", "Type the word comma here", "Type the word, here.", false},
        PreservationCase{"QuotationCarriedOut", "He said quote hello there end quote and left",
                         "He said \"hello there\" and left.", true},
        PreservationCase{"QuoteWordsDroppedWithoutQuotationMarks", "He said quote hello there end quote and left",
                         "He said hello there and left.", false},
        PreservationCase{"ListLaidOutWithoutConnectors", "My packing list is a raincoat wool socks and a charger",
                         "My packing list:\n- A raincoat\n- Wool socks\n- A charger", true},
        PreservationCase{"ConnectorsStayOutsideLists", "Bring a raincoat wool socks and a charger",
                         "Bring:\n- A raincoat\n- Wool socks\n- A charger", false},
        PreservationCase{"NumberedListNumbersAreNotLiterals", "First, open the lid. Second, pour the water.",
                         "1. Open the lid.\n2. Pour the water.", true},
        PreservationCase{"ContractionsExpand", "I don\u2019t know", "I do not know.", true},
        PreservationCase{"EmphasisAfterAProtectedWordIsNoCorrection", "Tell him it actually works",
                         "Tell him it works.", false},
        PreservationCase{"ReplacementThatIsAFunctionWord", "Give the report to the intern actually the manager",
                         "Give the report to the manager.", true},
        PreservationCase{"AbandonedNumberIsNotALiteral", "Order 10 actually 12 boxes", "Order 12 boxes.", true},
        PreservationCase{"NumbersInAnotherOrder", "Call 5 then 6", "Call 6 then 5.", false},
        PreservationCase{"CurrencySignAdded", "It costs 5", "It costs $5.", false},
        PreservationCase{"CurrencySignKept", "It costs $5", "It costs $5.", true},
        // A correction that says its phrase again: the restart and its pronoun go with the cue.
        PreservationCase{"RestartedCorrection", "Give the keys to Ben actually give them to Rosa instead before dinner",
                         "Give the keys to Rosa instead before dinner.", true},
        PreservationCase{"RestartedCorrectionWithTheRestartKept", "Send the report to Ben actually send it to Rosa",
                         "Send the report to Ben, actually send it to Rosa.", true},
        PreservationCase{"RestartedCorrectionLongerPhrase", "Put the box in the kitchen actually put it in the garage",
                         "Put the box in the garage.", true},
        PreservationCase{"RestartThatNamesSomethingNewIsNoRestart",
                         "Send the report to Ben actually send the summary to Rosa", "Send the report to Rosa.", false},
        PreservationCase{"RestartDoesNotExcuseDroppingThePhrase", "Send the report to Ben actually send it to Rosa",
                         "Send it to Rosa.", false},
        // Canonically equivalent spellings are the same word; a combining mark belongs to its word.
        PreservationCase{"DecomposedReplacement", "Call Ana actually Rene\u0301e", "Call Rene\u0301e.", true},
        PreservationCase{"AccentDroppedFromTheReplacement", "Call Ana actually Rene\u0301e", "Call Renee.", false},
        PreservationCase{"DecomposedOriginalPrecomposedCandidate", "Call Ana actually Rene\u0301e", "Call Ren\u00E9e.",
                         true},
        PreservationCase{"PrecomposedOriginalDecomposedCandidate", "Call Ana actually Ren\u00E9e", "Call Rene\u0301e.",
                         true},
        PreservationCase{"PrecomposedAccentDropped", "Call Ana actually Ren\u00E9e", "Call Renee.", false},
        PreservationCase{"EquivalentSpellingsOutsideCorrections", "Call Ren\u00E9e now", "Call Rene\u0301e now.", true},
        // Dot below and acute on one letter: no precomposed form takes both marks.
        PreservationCase{"ReplacementWithAMarkNoLetterTakes", "Call Ana actually Fe\u0323\u0301mi",
                         "Call Fe\u0323\u0301mi.", true},
        PreservationCase{"MarkDroppedThatNoLetterTakes", "Call Ana actually Fe\u0323\u0301mi", "Call Fe\u0323mi.",
                         false},
        PreservationCase{"AbandonedWordWithAMarkNoLetterTakes", "Call Fe\u0323\u0301mi actually Ana", "Call Ana.",
                         true}),
    [](const auto& info) { return std::string(info.param.name); });

// Contractions expand only as whole words, so "dont" stays while the "don't" after a hyphen
// expands. Line markers are stripped only at a line start, so the dash in "3.5% - or" stays.
TEST(CleanupPolicy, NormalizedTextIsLowerCaseExpandedAndWithoutLineMarkers) {
    struct Row {
        const char* text;
        const char* expected;
    };
    // Each row pairs input text with its expected normalized form.
    for (const Row& row : {
             Row{"Don\u2019t STOP", "do not stop"},
             Row{"I'm gonna, you're wanna", "i am going to, you are want to"},
             Row{"can't won't isn't", "can not will not is not"},
             Row{"dont x-don't", "dont x-do not"},
             Row{"1. milk\n2) eggs\n  - bread\n* jam\n\u2022 tea", "milk\neggs\nbread\njam\ntea"},
             Row{"It's 3.5% - or 4", "it is 3.5% - or 4"},
         }) {
        // The input is streamed on failure so the failing row can be told apart.
        EXPECT_EQ(CleanupPolicy::normalized(row.text), row.expected) << row.text;
    }
}

// The rule as written: each rewrite a search of the whole text.
std::string plainNormalized(std::string_view text) {
    using unicode::Regex;
    // Lowercasing comes first and the curly apostrophe is then made straight, so contractions
    // written either way match the table below.
    std::string out = Regex("\u2019").replaceAll(unicode::lowercased(text), "'");
    // Each pair rewrites a contraction, or a spoken form like "gonna", into its expanded words.
    const std::vector<std::pair<std::string, std::string>> contractions = {
        {"don't", "do not"},     {"doesn't", "does not"}, {"didn't", "did not"}, {"can't", "can not"},
        {"won't", "will not"},   {"isn't", "is not"},     {"aren't", "are not"}, {"we're", "we are"},
        {"i'm", "i am"},         {"it's", "it is"},       {"let's", "let us"},   {"you're", "you are"},
        {"they're", "they are"}, {"i've", "i have"},      {"wanna", "want to"},  {"gonna", "going to"},
    };
    // Word boundaries on both sides keep a contraction from matching inside a longer word.
    // Escaping makes its apostrophe a literal.
    for (const auto& [contracted, expanded] : contractions) {
        out = Regex("\\b" + Regex::escape(contracted) + "\\b").replaceAll(out, expanded);
    }
    // Multi-line mode makes ^ match at each line start. A marker is removed with the white space
    // before and after it only when white space follows it, so "3.5%" inside a line is kept.
    return Regex(R"((?m)^\s*(?:[0-9]+[.)]|[-*•])\s+)").replaceAll(out, "");
}

// The fixed seed makes the same 2000 samples every run. A failing sample is printed so it can be
// replayed.
TEST(CleanupPolicy, NormalizedTextIsTheSameAsThePlainRewrites) {
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = testing_samples::dictation(random);
        ASSERT_EQ(CleanupPolicy::normalized(text), plainNormalized(text)) << text;
    }
}

// Text is normalized first, so "Don’t" yields "do" and "not". Anything other than letters, digits
// and apostrophes splits tokens, so "3.5%" yields "3" and "5". A combining mark stays with its
// letter, but one after a space is dropped. Only separators give no tokens.
TEST(CleanupPolicy, TokensAreRunsOfLettersDigitsAndApostrophes) {
    EXPECT_EQ(CleanupPolicy::tokens("Don\u2019t stop, it\u2019s 3.5%!"),
              (std::vector<std::string>{"do", "not", "stop", "it", "is", "3", "5"}));
    EXPECT_EQ(CleanupPolicy::tokens("Cafe\u0301 \u0301x o'clock"),
              (std::vector<std::string>{"cafe\u0301", "x", "o'clock"}));
    EXPECT_EQ(CleanupPolicy::tokens(" ,;- "), std::vector<std::string>{});
}

// A run of one to four tokens repeated right after itself collapses to a single copy, and a triple
// "the" leaves one. A five-token repeat stays. Negations and any token containing a digit never
// collapse.
TEST(CleanupPolicy, AdjacentRepetitionCollapsesExceptNegationsAndNumbers) {
    struct Row {
        std::vector<std::string> tokens;
        std::vector<std::string> expected;
    };
    for (const Row& row : {
             Row{{"i", "think", "i", "think", "this"}, {"i", "think", "this"}},
             Row{{"no", "no"}, {"no", "no"}},
             Row{{"not", "really", "not", "really"}, {"not", "really", "not", "really"}},
             Row{{"12", "12"}, {"12", "12"}},
             Row{{"a1", "a1"}, {"a1", "a1"}},
             Row{{"the", "the", "the"}, {"the"}},
             Row{{"a", "b", "c", "d", "a", "b", "c", "d"}, {"a", "b", "c", "d"}},
             Row{{"a", "b", "c", "d", "e", "a", "b", "c", "d", "e"},
                 {"a", "b", "c", "d", "e", "a", "b", "c", "d", "e"}},
             Row{{"go", "go", "go", "home", "home"}, {"go", "home"}},
             Row{{}, {}},
         }) {
        EXPECT_EQ(CleanupPolicy::removingAdjacentRepetition(row.tokens), row.expected);
    }
}

}  // namespace
}  // namespace ovrin
