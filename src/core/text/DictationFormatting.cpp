/*
 * Lays out dictated text with deterministic rules and applies preferred vocabulary spellings.
 * apply() returns text that already has bullet lines as it is. Otherwise it tries a numbered list
 * built from spoken ordinal markers, then a bulleted list under a "here are ..." heading, and
 * returns the text unchanged if neither fits. Both list builders work on a well-formed UTF-8 view
 * and return nullopt whenever the text does not clearly fit, which lets apply fall through to the
 * next rule. preferredSpellings rewrites whole-word, case-insensitive occurrences of vocabulary
 * terms to their given spelling, trying longer terms first.
 */
#include "core/text/DictationFormatting.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/utf8.h>

#include "core/text/Regex.h"
#include "core/text/Segmentation.h"
#include "core/text/TextPatterns.h"
#include "core/text/Unicode.h"
#include "core/text/Utf16Text.h"

namespace ovrin::DictationFormatting {

namespace {

using unicode::Regex;

// Linear lookup by exact text, so the caller must lower-case first. "thirdly" gives 3; "eleven" or
// "once" gives 0, meaning no marker.
int markerNumber(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, int>, 34> table = {{
        {"for one", 1}, {"one", 1},      {"1", 1},     {"first", 1},   {"firstly", 1}, {"two", 2},     {"2", 2},
        {"second", 2},  {"secondly", 2}, {"three", 3}, {"3", 3},       {"third", 3},   {"thirdly", 3}, {"four", 4},
        {"4", 4},       {"fourth", 4},   {"five", 5},  {"5", 5},       {"fifth", 5},   {"six", 6},     {"6", 6},
        {"sixth", 6},   {"seven", 7},    {"7", 7},     {"seventh", 7}, {"eight", 8},   {"8", 8},       {"eighth", 8},
        {"nine", 9},    {"9", 9},        {"ninth", 9}, {"ten", 10},    {"10", 10},     {"tenth", 10},
    }};
    // The table holds only 1 to 10, so a list can have at most ten items.
    const auto found = std::find_if(table.begin(), table.end(), [&](const auto& row) { return row.first == word; });
    return found == table.end() ? 0 : found->second;
}

bool endsWithLowercaseAnd(std::string_view item) {
    if (item.size() < 4) {
        return false;
    }
    const std::string_view tail = item.substr(item.size() - 4);
    // Or-ing with 0x20 folds ASCII upper case, so " AND" and " And" also count. "pens and" gives
    // true; "band" gives false because the byte before "and" must be a space; anything shorter
    // than four bytes gives false.
    return tail[0] == ' ' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'n' && (tail[3] | 0x20) == 'd';
}

// Strips any of the given bytes from both ends: trimmedOf(", milk;", ",; ") gives "milk". A text
// made only of those bytes gives an empty view.
std::string_view trimmedOf(std::string_view text, std::string_view characters) {
    const std::size_t start = text.find_first_not_of(characters);
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(characters) - start + 1);
}

std::string uppercased(std::string_view text) {
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale selects root case mapping. If ICU reports a failure, the input comes back
    // unchanged.
    icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                              status);
    return U_SUCCESS(status) ? out : std::string(text);
}

// The first user-perceived character upper-cased ("é" spelled with a combining accent is one).
std::string capitalized(std::string_view item) {
    const std::u16string units = unicode::toUtf16(item);
    // A grapheme always holds at least its first UTF-16 unit, so the scan starts at 1 and extends
    // to the next boundary.
    std::size_t end = 1;
    while (end < units.size() && !unicode::isGraphemeBoundary(units, end)) {
        ++end;
    }
    // Turns the grapheme's UTF-16 length back into bytes so the item can be split at the same
    // point. An "e" followed by a combining acute accent is 2 units and 3 bytes.
    const std::size_t firstBytes = unicode::utf8Length(std::u16string_view(units).substr(0, end));
    return uppercased(item.substr(0, firstBytes)) + std::string(item.substr(firstBytes));
}

std::optional<std::string> numberedList(std::string_view text) {
    static const Regex marker(TextPatterns::listMarker);
    static const Regex listWordInLastSentence(R"((?i)\b(list|steps|tasks|items|points|things)\b[^.!?]*$)");

    const TextPatterns::FoldedText folded(text);
    struct Marker {
        int number;
        std::size_t start;
        std::size_t end;
    };
    std::vector<Marker> markers;
    // The marker word is in group 1 or group 2; a match with neither is ignored.
    for (const unicode::Match& match : marker.allMatchesWithin(text, TextPatterns::listMarkerWindows(text, folded))) {
        const auto& word = match.group(1) ? match.group(1) : match.group(2);
        if (!word) {
            continue;
        }
        // "for" and "one" two spaces apart match the pattern but name no number.
        const int number = markerNumber(unicode::lowercased(word->text));
        if (number != 0) {
            markers.push_back(Marker{number, match.whole().utf8.start, match.whole().utf8.end()});
        }
    }
    // At least two markers are needed, numbered 1, 2, 3 in order with no gap. Spoken "first ...
    // second ... fourth" is rejected at the third marker, because 4 is not 3.
    if (markers.size() < 2) {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < markers.size(); ++k) {
        if (markers[k].number != static_cast<int>(k) + 1) {
            return std::nullopt;
        }
    }

    const std::string introduction = unicode::trimmed(text.substr(0, markers.front().start));
    if (!introduction.empty()) {
        const char last = introduction.back();
        const bool closed = last == '.' || last == '!' || last == '?' || last == ':';
        if (!closed && !listWordInLastSentence.matchesIn(introduction)) {
            return std::nullopt;
        }
    }

    std::string result;
    if (!introduction.empty()) {
        result = introduction + "\n\n";
    }
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const bool last = k + 1 == markers.size();
        const std::size_t end = last ? text.size() : markers[k + 1].start;
        // An item runs from the end of its marker to the start of the next marker. std::min keeps
        // the length at zero if the two overlap.
        std::string item = unicode::trimmed(text.substr(markers[k].end, end - std::min(end, markers[k].end)));
        if (!last) {
            // A connecting "and" before the next marker belongs to neither item.
            if (endsWithLowercaseAnd(item)) {
                item = unicode::trimmed(std::string_view(item).substr(0, item.size() - 4));
            }
            // Separators are stripped only from items before the last one, so the final item keeps
            // its own closing punctuation, as in "Replace the fuse.".
            item = std::string(trimmedOf(item, ",; "));
        }
        // Two markers with nothing between them make an empty item, and the whole layout is
        // abandoned.
        if (item.empty()) {
            return std::nullopt;
        }
        if (k > 0) {
            result += '\n';
        }
        result += std::to_string(k + 1) + ". " + capitalized(item);
    }
    return result;
}

bool beginsWithHereAre(std::string_view text) {
    static constexpr std::string_view hereAre = "here are ";
    std::size_t start = 0;
    while (start < text.size()) {
        int32_t next = static_cast<int32_t>(start);
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), next, static_cast<int32_t>(text.size()), c);
        // Leading whitespace is skipped one code point at a time. A malformed byte (c < 0) stops
        // the skipping.
        if (c < 0 || !unicode::isWhiteSpace(static_cast<char32_t>(c))) {
            break;
        }
        start = static_cast<std::size_t>(next);
    }
    // Only "H", "E", "R", "A" lower-case to these letters.
    if (text.size() - start < hereAre.size()) {
        return false;
    }
    for (std::size_t i = 0; i < hereAre.size(); ++i) {
        const char c = text[start + i];
        // Compares only ASCII bytes, so a heading that starts with non-ASCII letters never passes.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != hereAre[i]) {
            return false;
        }
    }
    return true;
}

// A heading such as "Here are the steps." followed by 2 to 12 sentences becomes a bulleted list.
std::optional<std::string> bulletedList(std::string_view text) {
    // Only a text that begins with the heading's words can have such a heading, and most do
    // not: that spares segmenting them.
    if (!beginsWithHereAre(text)) {
        return std::nullopt;
    }
    std::vector<std::string> sentences;
    for (const unicode::Segment& sentence : unicode::sentences(text)) {
        sentences.push_back(unicode::trimmed(sentence.text));
    }
    // The count includes the heading sentence itself.
    if (sentences.size() < 3 || sentences.size() > 13) {
        return std::nullopt;
    }
    // beginsWithHereAre only looked at the raw start, so the trimmed first sentence is checked
    // again. The item words are found as substrings anywhere in it: "here are the steps" passes,
    // "here are my thoughts" does not.
    const std::string heading = unicode::lowercased(sentences.front());
    const bool namesItems =
        std::ranges::any_of(std::array{"things", "tasks", "items", "steps", "points"},
                            [&](const char* word) { return heading.find(word) != std::string::npos; });
    if (!heading.starts_with("here are ") || !namesItems) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < sentences.size(); ++i) {
        const std::string& item = sentences[i];
        const std::string lowered = unicode::lowercased(item);
        // A question or a contrast is not a list item.
        if (item.ends_with('?') || lowered.starts_with("but ") || lowered.starts_with("however") ||
            lowered.starts_with("instead") || lowered.starts_with("actually")) {
            return std::nullopt;
        }
    }
    // The heading loses its trailing ".", ":" and spaces and gets exactly one colon: "Here are the
    // steps." becomes "Here are the steps:". Items keep their own punctuation.
    std::string result = std::string(trimmedOf(sentences.front(), ".: ")) + ":";
    for (std::size_t i = 1; i < sentences.size(); ++i) {
        result += "\n- " + sentences[i];
    }
    return result;
}

}  // namespace

std::string apply(std::string_view text) {
    // Text that already has dash or bullet item lines is returned as it is. Because of this,
    // feeding bulleted output back into apply leaves it alone.
    if (text.find("\n- ") != std::string_view::npos || text.find("\n\u2022 ") != std::string_view::npos) {
        return std::string(text);
    }
    const unicode::detail::WellFormedUtf8 wellFormed(text);
    if (auto list = numberedList(wellFormed.view())) {
        return std::move(*list);
    }
    if (auto list = bulletedList(wellFormed.view())) {
        return std::move(*list);
    }
    // Returns the original bytes, not the well-formed view.
    return std::string(text);
}

std::string preferredSpellings(std::string_view text, const std::vector<std::string>& vocabulary) {
    std::vector<std::pair<std::size_t, const std::string*>> terms;
    terms.reserve(vocabulary.size());
    for (const std::string& term : vocabulary) {
        if (!term.empty()) {
            // Empty terms are dropped. Length is counted in user-perceived characters, and stable
            // sorting keeps vocabulary order among terms of equal length.
            terms.emplace_back(unicode::graphemeCount(term), &term);
        }
    }
    // Longer terms first, so that a phrase is placed before a shorter term inside it.
    std::ranges::stable_sort(terms, std::greater{}, [](const auto& term) { return term.first; });

    // Terms are placed into well-formed text; a text that no term touches comes back as it was.
    std::string current(unicode::detail::WellFormedUtf8(text).view());
    bool replacedAny = false;
    // The folded text is built lazily and discarded after each replacement, because replacing
    // changes current. Terms that match nothing keep reusing the same folded text.
    std::optional<TextPatterns::FoldedText> folded;
    for (const auto& [characters, term] : terms) {
        if (!folded) {
            folded.emplace(current);
        }
        // Every match folds to the term, so a term that the folded text lacks needs no pattern.
        const std::vector<unicode::Span> windows = TextPatterns::literalWindows(*folded, *term);
        if (windows.empty()) {
            continue;
        }
        std::optional<Regex> pattern;
        try {
            // The lookarounds forbid a letter, digit or underscore on either side, so a term "ai"
            // is not matched inside "said". A term whose pattern fails to compile is skipped.
            pattern.emplace(R"((?<![\p{L}\p{N}_]))" + Regex::escape(*term) + R"((?![\p{L}\p{N}_]))",
                            Regex::Options{.caseInsensitive = true});
        } catch (const unicode::RegexError&) {
            continue;
        }
        const std::vector<unicode::Match> matches = pattern->allMatchesWithin(current, windows);
        if (matches.empty()) {
            continue;
        }
        const unicode::detail::WellFormedUtf8 spelling(*term);
        // Replacing from the last match to the first keeps the byte offsets of the earlier matches
        // valid.
        for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
            current.replace(match->whole().utf8.start, match->whole().utf8.length, spelling.view());
        }
        replacedAny = true;
        folded.reset();
    }
    // When nothing was replaced, the caller gets the untouched input rather than its well-formed
    // copy.
    return replacedAny ? current : std::string(text);
}

}  // namespace ovrin::DictationFormatting
