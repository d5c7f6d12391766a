/*
 * Checks at compile time that each row of the spoken-word table and each mentioning word is
 * spelled in the plain form the patterns expect, and builds views of the table at run time. The
 * views are the comma-separated parts of a row, every part of every row listed once, the words of
 * chosen roles, and the correction cues picked by one flag. Each view keeps the table's order.
 */
#include "core/text/SpokenWords.h"

#include <algorithm>

namespace ovrin::SpokenWords {

namespace {

// The patterns and scans take the words as they are: lower-case ASCII letters, single spaces
// between words and ", " between parts, nothing to escape and nothing that case folding changes.
constexpr bool isPlainPhrase(std::string_view words) {
    if (words.empty() || words.front() == ' ' || words.back() == ' ') {
        return false;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char c = words[i];
        const bool letter = c >= 'a' && c <= 'z';
        // A space counts only after a non-space, so "a  b" fails; with the end checks this allows
        // only single spaces between words.
        const bool space = c == ' ' && i > 0 && words[i - 1] != ' ';
        // A comma must follow a non-space and be followed by a space, so "no, sorry" passes and
        // "no,sorry" fails.
        const bool partBreak = c == ',' && i > 0 && words[i - 1] != ' ' && i + 1 < words.size() && words[i + 1] == ' ';
        if (!letter && !space && !partBreak) {
            return false;
        }
    }
    return true;
}

constexpr bool isWellSpelled() {
    for (const SpokenWord& row : table) {
        const bool partsAllowed = row.role == Role::correction;
        if (!isPlainPhrase(row.words) || (!partsAllowed && row.words.find(',') != std::string_view::npos)) {
            return false;
        }
        // Mark rows must have a mark, and no other row may have one.
        if ((row.role == Role::mark) == row.mark.empty()) {
            return false;
        }
        // Quotation rows must have a closing, no other row may have one, and a closing must be
        // plain too.
        if ((row.role == Role::quotation) == row.closing.empty() ||
            (!row.closing.empty() && !isPlainPhrase(row.closing))) {
            return false;
        }
    }
    return std::ranges::all_of(mentioning, isPlainPhrase);
}
static_assert(isWellSpelled());

void appendOnce(std::vector<std::string_view>& list, std::string_view word) {
    if (std::ranges::find(list, word) == list.end()) {
        list.push_back(word);
    }
}

std::vector<std::string_view> cues(bool SpokenWord::*use) {
    std::vector<std::string_view> out;
    for (const SpokenWord& row : table) {
        // `use` points at one of the bool flags, so this one loop serves both tellsCorrection and
        // revises.
        if (row.role == Role::correction && row.*use) {
            out.push_back(row.words);
        }
    }
    return out;
}

}  // namespace

std::vector<std::string_view> parts(std::string_view words) {
    std::vector<std::string_view> out;
    for (std::size_t from = 0;;) {
        const std::size_t comma = words.find(", ", from);
        // With no further ", " the rest is the last part: "no, make that" gives "no" and "make
        // that".
        out.push_back(words.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) {
            return out;
        }
        from = comma + 2;
    }
}

const std::vector<std::string_view>& needingEditing() {
    // Built once, on the first call; C++ initializes a static local only once, even when threads
    // race to it.
    static const std::vector<std::string_view> list = [] {
        std::vector<std::string_view> out;
        for (const SpokenWord& row : table) {
            for (const std::string_view part : parts(row.words)) {
                appendOnce(out, part);
            }
        }
        return out;
    }();
    return list;
}

std::vector<std::string_view> wordsOf(std::initializer_list<Role> roles) {
    std::vector<std::string_view> out;
    for (const SpokenWord& row : table) {
        if (std::ranges::find(roles, row.role) != roles.end()) {
            out.push_back(row.words);
        }
    }
    return out;
}

std::vector<std::string_view> cuesTellingCorrection() { return cues(&SpokenWord::tellsCorrection); }

std::vector<std::string_view> revisingCues() { return cues(&SpokenWord::revises); }

}  // namespace ovrin::SpokenWords
