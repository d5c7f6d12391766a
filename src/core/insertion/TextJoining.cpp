#include "core/insertion/TextJoining.h"

#include "core/text/Unicode.h"

#include <algorithm>

namespace ovrin::TextJoining {

namespace {

constexpr std::u32string_view openingMarks = U"([{“‘«‹¿¡";
constexpr std::u32string_view closingMarks = U".,;:!?)]}”’»›…%";
// After these a capital stays: a sentence ended, or a label ("Subject: Lunch") introduces what follows.
constexpr std::u32string_view sentenceEnds = U".!?…:";
constexpr std::u32string_view openingQuotes = U"“‘«‹\"'";
constexpr std::u32string_view closersAfterSentenceEnd = U")]}”’»›\"'";

bool among(std::u32string_view marks, char32_t c) { return marks.find(c) != std::u32string_view::npos; }

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A straight quote opens when nothing but space or an opening mark comes before it.
bool opens(std::u32string_view before) {
    const char32_t last = before.back();
    if (among(openingMarks, last)) return true;
    if (last != U'"' && last != U'\'') return false;
    if (before.size() == 1) return true;
    const char32_t previous = before[before.size() - 2];
    return unicode::isWhiteSpace(previous) || among(openingMarks, previous);
}

bool needsSpace(std::u32string_view before, std::u32string_view dictated) {
    if (before.empty() || dictated.empty()) return false;
    if (unicode::isWhiteSpace(before.back()) || opens(before)) return false;
    const char32_t first = dictated.front();
    return !unicode::isWhiteSpace(first) && !among(closingMarks, first);
}

// Mid-sentence: some text on the caret's line, and it does not end a sentence (closing quotes and
// brackets after the full stop included) or open a quotation.
bool midSentence(std::u32string_view before) {
    auto end = before.size();
    while (end > 0 && unicode::isWhiteSpace(before[end - 1])) {
        if (isLineBreak(before[end - 1])) return false;
        --end;
    }
    if (end == 0) return false;
    // A quotation starts a sentence of its own.
    if (among(openingQuotes, before[end - 1]) && opens(before.substr(0, end))) return false;
    while (end > 0 && among(closersAfterSentenceEnd, before[end - 1])) --end;
    return end > 0 && !among(sentenceEnds, before[end - 1]);
}

std::u32string firstWord(std::u32string_view text) {
    std::size_t end = 0;
    while (end < text.size() &&
           (unicode::isLetter(text[end]) || unicode::isMark(text[end]) || text[end] == U'\'' || text[end] == U'’' ||
            text[end] == U'-'))
        ++end;
    return std::u32string(text.substr(0, end));
}

// A capital the word has only because it began the dictation: the first letter alone is upper
// case, and neither the word nor its first part before an apostrophe ("I'm") keeps its capital.
bool capitalOnlyForTheStart(const std::u32string& word, const std::vector<std::string>& ownCapitals) {
    if (word.empty() || !unicode::isUppercase(word.front())) return false;
    if (std::any_of(word.begin() + 1, word.end(), [](char32_t c) { return unicode::isUppercase(c); })) return false;
    const auto utf8 = unicode::fromCodePoints(word);
    const auto stem = word.substr(0, word.find_first_of(U"'’"));
    if (stem == U"I") return false;
    const auto kept = [&](const std::string& own) {
        return own == utf8 || own.starts_with(utf8 + " ");  // a term of several words starting with it
    };
    return std::none_of(ownCapitals.begin(), ownCapitals.end(), kept);
}

}  // namespace

std::string joined(std::string_view before, std::string_view dictated, const std::vector<std::string>& ownCapitals) {
    const auto field = unicode::codePoints(before);
    auto text = unicode::codePoints(dictated);
    if (field.empty() || text.empty()) return std::string(dictated);

    if (midSentence(field)) {
        const auto word = firstWord(text);
        if (capitalOnlyForTheStart(word, ownCapitals)) {
            // The whole first letter lowered, as the root locale does it; the rest is kept.
            const auto lowered = unicode::codePoints(unicode::lowercased(unicode::fromCodePoints(text.substr(0, 1))));
            text.replace(0, 1, lowered);
        }
    }
    const std::string space = needsSpace(field, text) ? " " : "";
    return space + unicode::fromCodePoints(text);
}

std::vector<std::string> ownCapitals(std::string_view spoken, std::vector<std::string> terms) {
    auto words = std::move(terms);
    const auto points = unicode::codePoints(spoken);
    std::size_t at = 0;
    while (at < points.size()) {
        while (at < points.size() && unicode::isWhiteSpace(points[at])) ++at;
        const auto start = at;
        while (at < points.size() && !unicode::isWhiteSpace(points[at])) ++at;
        const auto word = firstWord(std::u32string_view(points).substr(start, at - start));
        if (std::any_of(word.begin(), word.end(), [](char32_t c) { return unicode::isUppercase(c); }))
            words.push_back(unicode::fromCodePoints(word));
    }
    return words;
}

}  // namespace ovrin::TextJoining
