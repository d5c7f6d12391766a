#include "core/speech/WrittenAbbreviations.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace ovrin::WrittenAbbreviations {

namespace {

struct Abbreviation {
    std::string_view spoken;  // as the dictionary spells it, with or without its stop
    std::string_view written;
    bool titlesAName;  // the word after it is a name
};

// Each is here because the bench of written abbreviations shows the recognizer giving it where
// people write the abbreviation, and never elsewhere. "vs", "sr", "corp" and "blvd" are in its
// dictionary too, but it hears "versus", "senior", "corporation" and "boulevard" instead.
constexpr std::array abbreviations{
    Abbreviation{"mr", "Mr.", true},         Abbreviation{"mrs", "Mrs.", true},  Abbreviation{"ms", "Ms.", true},
    Abbreviation{"messrs", "Messrs.", true}, Abbreviation{"dr", "Dr.", true},    Abbreviation{"jr", "Jr.", false},
    Abbreviation{"st", "St.", false},        Abbreviation{"etc", "etc.", false}, Abbreviation{"ltd", "Ltd.", false},
};

const Abbreviation* abbreviationFor(std::string_view word) {
    if (word.ends_with('.')) word.remove_suffix(1);
    const auto found = std::ranges::find(abbreviations, word, &Abbreviation::spoken);
    return found == abbreviations.end() ? nullptr : &*found;
}

// "Mr. and Mrs. Brown": the word after the first title is a conjunction, not a name.
bool isConjunction(std::string_view word) { return word == "and" || word == "or"; }

}  // namespace

std::vector<std::string> written(std::vector<std::string> words) {
    bool nameFollows = false;
    for (auto& word : words) {
        if (const auto* abbreviation = abbreviationFor(word)) {
            word = abbreviation->written;
            nameFollows = abbreviation->titlesAName;
            continue;
        }
        if (nameFollows && !isConjunction(word) && !word.empty())
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        nameFollows = false;
    }
    return words;
}

}  // namespace ovrin::WrittenAbbreviations
