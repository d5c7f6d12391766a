/*
 * Builds the recognizer word for each vocabulary term. dictionaryWord() names the word, and
 * spokenWords() splits the term into words. phonesOf() then finds each word's phones: from the
 * dictionary, by spelling out an acronym, or through the letter-to-sound rules, whose symbols
 * modelPhone() maps into the CMU set. wordFor() joins the phones of a term and fails the whole
 * term when any word fails; wordsFor() keeps the first word for each name. The letter tests cover
 * ASCII only, whatever the locale.
 */
#include "core/speech/TermPronunciation.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace ovrin::TermPronunciation {

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLetter(char c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string result(text);
    // Only A to Z change; every other byte is copied as it is.
    std::ranges::transform(result, result.begin(), lower);
    return result;
}

constexpr std::array<std::string_view, 10> digitNames = {"zero", "one", "two",   "three", "four",
                                                         "five", "six", "seven", "eight", "nine"};

// The letter names as the CMU dictionary pronounces them.
constexpr std::array<std::string_view, 26> letterNames = {"EY",
                                                          "B IY",
                                                          "S IY",
                                                          "D IY",
                                                          "IY",
                                                          "EH F",
                                                          "JH IY",
                                                          "EY CH",
                                                          "AY",
                                                          "JH EY",
                                                          "K EY",
                                                          "EH L",
                                                          "EH M",
                                                          "EH N",
                                                          "OW",
                                                          "P IY",
                                                          "K Y UW",
                                                          "AA R",
                                                          "EH S",
                                                          "T IY",
                                                          "Y UW",
                                                          "V IY",
                                                          "D AH B AH L Y UW",
                                                          "EH K S",
                                                          "W AY",
                                                          "Z IY"};

constexpr std::array<std::string_view, 39> cmuPhones = {
    "AA", "AE", "AH", "AO", "AW", "AY", "B", "CH", "D", "DH", "EH", "ER", "EY", "F",  "G", "HH", "IH", "IY", "JH", "K",
    "L",  "M",  "N",  "NG", "OW", "OY", "P", "R",  "S", "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};

void append(std::string& phones, std::string_view more) {
    if (more.empty()) return;
    if (!phones.empty()) phones += ' ';
    phones += more;
}

// The phones of one spoken word, or nothing when neither the dictionary nor the rules know it.
std::optional<std::string> phonesOf(const std::string& word, const Dictionary& dictionary, const LetterToSound& rules) {
    // A dictionary hit wins even for an all-capital word, so an acronym the dictionary knows keeps
    // its entry instead of being spelled out.
    if (auto known = dictionary(lowered(word))) return known;
    if (isAcronym(word)) return spelledOut(word);
    std::string phones;
    for (const auto& rulePhone : rules(lowered(word))) {
        // The rules may join two phones into one symbol: "k-s".
        std::string_view rest = rulePhone;
        while (!rest.empty()) {
            const auto dash = rest.find('-');
            const auto part = rest.substr(0, dash);
            rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
            // Pauses and empty symbols carry no sound and are skipped. Any other symbol outside
            // the phone set fails the whole word.
            if (part == "pau" || part == "epsilon") continue;
            auto phone = modelPhone(part);
            if (!phone) return std::nullopt;
            append(phones, *phone);
        }
    }
    // Rules that give nothing, or only pauses, leave no phones, so the word counts as unknown.
    if (phones.empty()) return std::nullopt;
    return phones;
}

}  // namespace

std::optional<std::vector<std::string>> spokenWords(std::string_view term) {
    std::vector<std::string> words;
    std::string current;
    auto close = [&] {
        if (!current.empty()) words.push_back(std::exchange(current, {}));
    };
    for (char c : term) {
        // A byte at or above 0x80 belongs to a non-ASCII character, so the whole term is rejected.
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        if (isDigit(c)) {
            close();
            // A digit closes the word before it and stands alone: "A4B" gives "A", "four", "B",
            // and "42" gives "four", "two".
            words.emplace_back(digitNames[static_cast<std::size_t>(c - '0')]);
        } else if (isLetter(c) || (c == '\'' && !current.empty())) {
            current += c;
        } else {
            close();
        }
    }
    close();
    return words;
}

std::string dictionaryWord(std::string_view term) {
    std::string word;
    bool space = false;
    for (char c : term) {
        // Any space or control character parts words: the recognizer's files are read word by word.
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') {
            // A run of separators becomes a single pending underscore, and separators before the
            // first character set nothing: "  Kelvo  Labs " gives "kelvo_labs".
            space = !word.empty();
            continue;
        }
        if (space) word += '_';
        space = false;
        word += lower(c);
    }
    return word;
}

std::string recognisedForm(std::string_view dictionaryWord) {
    std::string text(dictionaryWord);
    std::ranges::replace(text, '_', ' ');
    return text;
}

bool isAcronym(std::string_view word) { return word.size() >= 2 && std::ranges::all_of(word, isUpper); }

std::string spelledOut(std::string_view acronym) {
    std::string phones;
    for (char c : acronym)
        if (isLetter(c)) append(phones, letterNames[static_cast<std::size_t>(lower(c) - 'a')]);
    return phones;
}

std::optional<std::string> modelPhone(std::string_view rulePhone) {
    std::string phone;
    for (char c : rulePhone)
        if (!isDigit(c)) phone += static_cast<char>(isLetter(c) && !isUpper(c) ? c - 'a' + 'A' : c);
    if (phone == "AX") phone = "AH";
    else if (phone == "AXR") phone = "ER";
    // Anything outside the 39 phones, "PAU" among them, yields nothing.
    if (std::ranges::find(cmuPhones, phone) == cmuPhones.end()) return std::nullopt;
    return phone;
}

std::vector<std::string> unknownWords(std::string_view term, const Dictionary& dictionary) {
    std::vector<std::string> unknown;
    if (auto words = spokenWords(term))
        for (const auto& word : *words)
            if (!dictionary(lowered(word))) unknown.push_back(lowered(word));
    return unknown;
}

std::optional<Word> wordFor(std::string_view term, const Dictionary& dictionary, const LetterToSound& rules) {
    const std::string name = dictionaryWord(term);
    if (name.empty()) return std::nullopt;
    // The whole name is tried first, so a multi-word term is looked up with its underscores, as
    // "kelvo_labs".
    if (auto known = dictionary(name)) return Word{name, *known};
    const auto words = spokenWords(term);
    // A term that reaches this point and holds only punctuation or a non-ASCII character has a
    // name but no spoken words, so it cannot be pronounced.
    if (!words || words->empty()) return std::nullopt;
    std::string phones;
    for (const auto& word : *words) {
        auto wordPhones = phonesOf(word, dictionary, rules);
        // One unpronounceable word drops the whole term rather than giving a partial
        // pronunciation.
        if (!wordPhones) return std::nullopt;
        append(phones, *wordPhones);
    }
    return Word{name, phones};
}

std::vector<Word> wordsFor(const std::vector<std::string>& terms, const Dictionary& dictionary,
                           const LetterToSound& rules) {
    std::vector<Word> words;
    std::set<std::string> named;
    for (const auto& term : terms)
        if (auto word = wordFor(term, dictionary, rules))
            if (named.insert(word->name).second) words.push_back(std::move(*word));
    return words;
}

}  // namespace ovrin::TermPronunciation
