#include "core/insertion/CorrectionLearning.h"

#include <algorithm>
#include <span>

#include <unicode/utf16.h>

#include "core/text/Regex.h"
#include "core/text/Unicode.h"

namespace ovrin::CorrectionLearning {

namespace {

using Words = std::span<const std::u16string>;

bool isTrimmedPunctuation(char16_t c) {
    static constexpr std::u16string_view trimmed = u".,!?;:\"\u201C\u201D\u2018\u2019()[]{}";
    return trimmed.find(c) != std::u16string_view::npos;
}

std::u16string_view withoutSurroundingPunctuation(std::u16string_view piece) {
    while (!piece.empty() && isTrimmedPunctuation(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && isTrimmedPunctuation(piece.back())) piece.remove_suffix(1);
    return piece;
}

bool sameWord(const std::u16string& a, const std::u16string& b) { return unicode::canonicallyEqual(a, b); }

bool sameWords(Words a, Words b) { return std::ranges::equal(a, b, sameWord); }

bool sharesAWord(Words a, Words b) {
    return std::ranges::any_of(a, [&](const std::u16string& word) {
        return std::ranges::any_of(b, [&](const std::u16string& other) { return sameWord(word, other); });
    });
}

bool isPlainWord(const std::u16string& word) {
    // A letter first; apostrophes and hyphens only between letters, marks or digits. Words
    // hold no line breaks, so ^ and $ are the ends of the word.
    static const unicode::Regex pattern("^\\p{L}[\\p{L}\\p{M}\\p{N}]*(?:['\u2019\\-][\\p{L}\\p{M}\\p{N}]+)*$");
    return pattern.matchesIn(unicode::toUtf8(word));
}

// Line breaks are counted per user-perceived character, so CR LF is one. Each of these code
// points is a character of its own except in that pair, so counting code units is the same.
std::size_t lineBreakCount(std::u16string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool lineBreak = (c >= u'\n' && c <= u'\r') || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
        const bool secondOfCrLf = c == u'\n' && i > 0 && text[i - 1] == u'\r';
        if (lineBreak && !secondOfCrLf) ++count;
    }
    return count;
}

std::u16string joined(Words words) {
    std::u16string term;
    for (const std::u16string& word : words) {
        if (!term.empty()) term += u' ';
        term += word;
    }
    return term;
}

}  // namespace

std::vector<std::u16string> words(std::u16string_view text) {
    std::vector<std::u16string> found;
    const auto keep = [&](std::size_t start, std::size_t end) {
        const std::u16string_view word = withoutSurroundingPunctuation(text.substr(start, end - start));
        if (!word.empty()) found.emplace_back(word);
    };
    const std::size_t n = text.size();
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t codePointStart = i;
        UChar32 c;
        U16_NEXT(text.data(), i, n, c);
        if (unicode::isWhiteSpace(static_cast<char32_t>(c))) {
            keep(pieceStart, codePointStart);
            pieceStart = i;
        }
    }
    keep(pieceStart, n);
    return found;
}

std::optional<std::string> replacement(std::u16string_view from, std::u16string_view to) {
    const std::vector<std::u16string> oldWords = words(from);
    const std::vector<std::u16string> newWords = words(to);
    const std::size_t n = std::min(oldWords.size(), newWords.size());
    std::size_t prefix = 0;
    while (prefix < n && sameWord(oldWords[prefix], newWords[prefix])) ++prefix;
    std::size_t suffix = 0;
    while (suffix < n - prefix &&
           sameWord(oldWords[oldWords.size() - 1 - suffix], newWords[newWords.size() - 1 - suffix])) {
        ++suffix;
    }
    const Words oldMiddle = Words(oldWords).subspan(prefix, oldWords.size() - prefix - suffix);
    const Words newMiddle = Words(newWords).subspan(prefix, newWords.size() - prefix - suffix);

    const auto replaceable = [](Words side) { return !side.empty() && side.size() <= maximumReplacedWords; };
    if (!replaceable(oldMiddle) || !replaceable(newMiddle) || sameWords(oldMiddle, newMiddle)) return std::nullopt;
    // At the end of the span the user may still be typing on; a single word is all that is taken
    // to be a correction there.
    if (suffix == 0 && newMiddle.size() != 1) return std::nullopt;
    if (sharesAWord(oldMiddle, newMiddle)) return std::nullopt;

    const std::u16string term = joined(newMiddle);
    if (term.size() > maximumTermLength) return std::nullopt;
    if (!std::ranges::all_of(oldMiddle, isPlainWord) || !std::ranges::all_of(newMiddle, isPlainWord)) {
        return std::nullopt;
    }
    if (lineBreakCount(from) != lineBreakCount(to)) return std::nullopt;
    return unicode::toUtf8(term);
}

}  // namespace ovrin::CorrectionLearning
