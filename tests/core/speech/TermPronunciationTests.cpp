/*
 * Tests TermPronunciation, which makes pronunciation entries for vocabulary terms. A term's word
 * is lowercased, with its words joined by underscores. Each word's phones come from the dictionary
 * first, then from spelling out an acronym, then from letter-to-sound rules mapped onto model
 * phones. A word that gets no phones by any of these makes the whole term yield nullopt. A small
 * in-file dictionary and rule set stand in for the model's.
 */
#include "core/speech/TermPronunciation.h"

#include <gtest/gtest.h>

#include <map>

using namespace ovrin;
using TermPronunciation::Word;

namespace {

// A few words of the model's dictionary, and letter-to-sound rules that know two more.
TermPronunciation::Dictionary dictionary = [](const std::string& word) -> std::optional<std::string> {
    // Keys are lowercase, so lookups succeed only once a term's words have been lowercased.
    static const std::map<std::string, std::string> words{
        {"blue", "B L UW"},         {"harbor", "HH AA R B ER"}, {"labs", "L AE B Z"},     {"four", "F AO R"},
        {"gpt", "JH IY P IY T IY"}, {"nasa", "N AE S AH"},      {"monday", "M AH N D EY"}};
    const auto found = words.find(word);
    if (found == words.end()) return std::nullopt;
    return found->second;
};

TermPronunciation::LetterToSound rules = [](const std::string& word) -> std::vector<std::string> {
    if (word == "kelvo") return {"k", "eh1", "l", "v", "ow0"};
    if (word == "zarvex") return {"z", "aa1", "r", "v", "eh0", "k-s"};
    if (word == "quillon") return {"k", "w", "ih1", "l", "y", "ax0", "n", "pau"};
    if (word == "brokn") return {"b", "r", "??"};
    return {};
};

struct TermRow {
    std::string name;
    std::string term;
    std::optional<Word> word;
    friend void PrintTo(const TermRow& row, std::ostream* out) { *out << row.name; }
};

class TermWord : public ::testing::TestWithParam<TermRow> {};

TEST_P(TermWord, IsPronouncedFromTheDictionaryThenSpelledThenByRule) {
    EXPECT_EQ(TermPronunciation::wordFor(GetParam().term, dictionary, rules), GetParam().word);
}

// "zarvex" by rule loses its stress digits and "k-s" becomes K S; "KQX" is not in the dictionary,
// so it is spelled K EY K Y UW EH K S; "NASA" is found before spelling is tried; "4" is said as F
// AO R.
INSTANTIATE_TEST_SUITE_P(
    Terms, TermWord,
    ::testing::Values(TermRow{"UnknownWordByRule", "Zarvex", Word{"zarvex", "Z AA R V EH K S"}},
                      TermRow{"ReducedVowelAndPauseOfTheRules", "Quillon", Word{"quillon", "K W IH L Y AH N"}},
                      TermRow{"PhraseOfKnownAndUnknownWords", "Kelvo Labs", Word{"kelvo_labs", "K EH L V OW L AE B Z"}},
                      TermRow{"PhraseOfKnownWordsOnly", "Blue  Harbor", Word{"blue_harbor", "B L UW HH AA R B ER"}},
                      TermRow{"UnknownAcronymSpelledOut", "KQX", Word{"kqx", "K EY K Y UW EH K S"}},
                      TermRow{"KnownAcronymFromTheDictionary", "NASA Labs", Word{"nasa_labs", "N AE S AH L AE B Z"}},
                      TermRow{"DigitsSaidByName", "GPT4", Word{"gpt4", "JH IY P IY T IY F AO R"}},
                      TermRow{"OneKnownWordIsTheDictionarysWord", "Monday", Word{"monday", "M AH N D EY"}},
                      TermRow{"NoRuleForAWord", "Kelvo Xyzzy", std::nullopt},
                      TermRow{"RulePhoneOutsideTheModel", "Brokn", std::nullopt},
                      TermRow{"NonAsciiLetters", "Zoë Kelvo", std::nullopt},
                      TermRow{"PunctuationOnly", "--", std::nullopt}, TermRow{"Empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct PhoneRow {
    std::string rulePhone;
    std::optional<std::string> modelPhone;
};

// Stress digits are dropped and reduced vowels merge: ax0 becomes AH, and axr and er0 both become
// ER; pause, q and empty have no model phone.
TEST(TermPronunciationPhones, RulePhonesMapToTheModelsPhones) {
    for (const auto& row : std::vector<PhoneRow>{{"aa1", "AA"},
                                                 {"ax0", "AH"},
                                                 {"axr", "ER"},
                                                 {"er0", "ER"},
                                                 {"hh", "HH"},
                                                 {"zh", "ZH"},
                                                 {"pau", std::nullopt},
                                                 {"q", std::nullopt},
                                                 {"", std::nullopt}})
        EXPECT_EQ(TermPronunciation::modelPhone(row.rulePhone), row.modelPhone) << row.rulePhone;
}

// An acronym is at least two characters, all capitals; spelledOut("WY") gives W as D AH B AH L Y
// UW and Y as W AY.
TEST(TermPronunciationWords, AcronymsAreCapitalsOnly) {
    EXPECT_TRUE(TermPronunciation::isAcronym("KQX"));
    EXPECT_FALSE(TermPronunciation::isAcronym("K"));
    EXPECT_FALSE(TermPronunciation::isAcronym("KQx"));
    EXPECT_FALSE(TermPronunciation::isAcronym("K2"));
    EXPECT_EQ(TermPronunciation::spelledOut("WY"), "D AH B AH L Y UW W AY");
}

// Words are lowercased and kept in order, so a common word missing from the dictionary, such as
// "of", counts as unknown too.
TEST(TermPronunciationWords, UnknownWordsAreTheOnesTheDictionaryLacks) {
    EXPECT_EQ(TermPronunciation::unknownWords("Kelvo Labs of Zarvex", dictionary),
              (std::vector<std::string>{"kelvo", "of", "zarvex"}));
    EXPECT_TRUE(TermPronunciation::unknownWords("Blue Harbor", dictionary).empty());
}

// The recognised form of a term's word is the term in another case, which the preferred-spelling
// rule matches whole.
TEST(TermPronunciationWords, TheRecognisedWordReadsAsTheTermInLowerCase) {
    for (const auto& [term, recognised] : std::vector<std::pair<std::string, std::string>>{
             {"Kelvo Labs", "kelvo labs"}, {"Node.js", "node.js"}, {"AT&T", "at&t"}, {"GPT4", "gpt4"}, {"C++", "c++"}})
        EXPECT_EQ(TermPronunciation::recognisedForm(TermPronunciation::dictionaryWord(term)), recognised) << term;
    EXPECT_EQ(TermPronunciation::dictionaryWord("  Kelvo \t\v Labs\x01Inc "), "kelvo_labs_inc");
}

// "ZARVEX" gives the same dictionary word as "Zarvex", so only the first is kept, and order
// follows first appearance.
TEST(TermPronunciationWords, AVocabularyNamesEachWordOnce) {
    const auto words = TermPronunciation::wordsFor({"Zarvex", "Monday", "ZARVEX", "Kelvo Labs"}, dictionary, rules);
    EXPECT_EQ(words,
              (std::vector<Word>{
                  {"zarvex", "Z AA R V EH K S"}, {"monday", "M AH N D EY"}, {"kelvo_labs", "K EH L V OW L AE B Z"}}));
}

}  // namespace
