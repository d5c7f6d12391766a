#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a vocabulary term becomes a word the recognizer can produce: the name it gets in the
// recognizer's dictionary and the phones it is pronounced with, in the 39 phones of the CMU
// dictionary ("K EH L V OW"). Pure: the dictionary and the letter-to-sound rules are passed in.
// Safe on any thread.
namespace ovrin::TermPronunciation {

// A word added to the recognizer for one or more terms.
struct Word {
    std::string name;    // the dictionary word: "kelvo_labs"
    std::string phones;  // "K EH L V OW L AE B Z"
    friend bool operator==(const Word&, const Word&) = default;
};

// The model's pronunciation of a lower-case word ("S IY"), or nothing when it lacks the word.
using Dictionary = std::function<std::optional<std::string>(const std::string& word)>;
// Letter-to-sound rules: the phones of a lower-case word in the rules' own phone set, with
// stress digits ("k", "eh1", "l"); empty when they have none.
using LetterToSound = std::function<std::vector<std::string>(const std::string& word)>;

// The words a term is spoken as: split at spaces and punctuation and between letters and
// digits, each digit said as its name ("GPT4 Labs" -> "GPT", "four", "Labs"). Case is kept, as
// it tells acronyms apart. Nothing when the term holds a character outside ASCII, which the
// letter-to-sound rules cannot read.
std::optional<std::vector<std::string>> spokenWords(std::string_view term);

// The dictionary word for a term: the term in lower case with its spaces as underscores, so
// that the recognised word, read back with spaces, is the term in another case and the
// preferred-spelling rule gives it the user's spelling.
std::string dictionaryWord(std::string_view term);

// The recognised form of a dictionary word: its underscores as spaces.
std::string recognisedForm(std::string_view dictionaryWord);

// Two or more capital letters and nothing else ("KQX"): said letter by letter.
bool isAcronym(std::string_view word);

// The phones of the letter names of an acronym ("KQ" -> "K EY K Y UW").
std::string spelledOut(std::string_view acronym);

// A phone of the letter-to-sound rules in the model's phone set: the stress digit dropped and
// the reduced vowels folded into the full ones ("ax0" -> "AH", "aa1" -> "AA"). Nothing for a
// pause or an unknown phone.
std::optional<std::string> modelPhone(std::string_view rulePhone);

// The words of a term the dictionary lacks, in lower case.
std::vector<std::string> unknownWords(std::string_view term, const Dictionary& dictionary);

// The word a term is recognised as, or nothing when it cannot be pronounced. A single word the
// dictionary has is that word (the language model may still lack it); otherwise every word of
// the term comes from the dictionary when it has it, an acronym is spelled out, and anything
// else goes through the letter-to-sound rules.
std::optional<Word> wordFor(std::string_view term, const Dictionary& dictionary, const LetterToSound& rules);

// The words of a whole vocabulary, each name once (the first term's pronunciation wins).
std::vector<Word> wordsFor(const std::vector<std::string>& terms, const Dictionary& dictionary,
                           const LetterToSound& rules);

}  // namespace ovrin::TermPronunciation
