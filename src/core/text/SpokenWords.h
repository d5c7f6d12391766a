#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

// The words a speaker says to steer the text rather than to be part of it: fillers, the cues of
// a spoken correction, and spoken punctuation and layout. This table is the one place they are
// spelled: the cleanup patterns and their fast scans (TextPatterns) and the preservation check
// (CleanupPolicy) are built from it. Internal to the text rules.
namespace ovrin::SpokenWords {

enum class Role {
    filler,      // said while thinking; the edited text leaves it out
    correction,  // a cue of a spoken self-correction
    mark,        // spoken punctuation or layout, carried out as `mark`
    quotation,   // opens a quotation that `closing` ends
    editing,     // asks for editing that the words themselves do not spell out
};

struct SpokenWord {
    // Lower-case ASCII words separated by single spaces. In a correction cue, ", " separates
    // parts that commas or spaces may divide when spoken ("no, sorry" as in "no sorry" or
    // "no, sorry"); each part on its own already hints at a correction.
    std::string_view words;
    Role role;
    // A correction cue that tells the transcript is a correction (the `correction` profile).
    bool tellsCorrection = false;
    // A correction cue that stands between an abandoned word and its replacement, as in
    // "Sunday no sorry Saturday".
    bool revises = false;
    // What carries out a `mark`: the mark whose presence in the edited text lets the words go.
    std::string_view mark = {};
    // The words that end a `quotation`.
    std::string_view closing = {};
};

inline constexpr std::array table = {
    SpokenWord{.words = "um", .role = Role::filler},
    SpokenWord{.words = "uh", .role = Role::filler},
    SpokenWord{.words = "erm", .role = Role::filler},
    SpokenWord{.words = "er", .role = Role::filler},
    SpokenWord{.words = "actually", .role = Role::correction, .tellsCorrection = true, .revises = true},
    SpokenWord{.words = "no, sorry", .role = Role::correction, .tellsCorrection = true, .revises = true},
    // Told by "make that" already.
    SpokenWord{.words = "no, make that", .role = Role::correction, .revises = true},
    // Alone too ambiguous to sit between two words ("make that call").
    SpokenWord{.words = "make that", .role = Role::correction, .tellsCorrection = true},
    SpokenWord{.words = "i mean", .role = Role::correction, .tellsCorrection = true, .revises = true},
    // Follows the replacement ("give them to Rosa instead").
    SpokenWord{.words = "instead", .role = Role::correction, .tellsCorrection = true},
    SpokenWord{.words = "new paragraph", .role = Role::mark, .mark = "\n\n"},
    SpokenWord{.words = "new line", .role = Role::mark, .mark = "\n"},
    SpokenWord{.words = "comma", .role = Role::mark, .mark = ","},
    SpokenWord{.words = "period", .role = Role::mark, .mark = "."},
    SpokenWord{.words = "question mark", .role = Role::mark, .mark = "?"},
    SpokenWord{.words = "exclamation mark", .role = Role::editing},
    SpokenWord{.words = "quote", .role = Role::quotation, .closing = "end quote"},
    SpokenWord{.words = "separately", .role = Role::editing},
};

// Words that introduce a spoken control as talked about rather than given ("the word comma").
inline constexpr std::array<std::string_view, 6> mentioning = {"word",      "words",  "phrase",
                                                               "literally", "called", "named"};

// Views of the table, in its order.

// The parts of a row's words: "no, sorry" has "no" and "sorry"; "i mean" is one part.
std::vector<std::string_view> parts(std::string_view words);

// Every part of every row that asks for editing: fillers, correction cues, spoken punctuation
// and layout, each once.
const std::vector<std::string_view>& needingEditing();
// The words of the rows of these roles.
std::vector<std::string_view> wordsOf(std::initializer_list<Role> roles);
// The correction cues that tell a correction, and those that revise.
std::vector<std::string_view> cuesTellingCorrection();
std::vector<std::string_view> revisingCues();

// The fillers, for the checks that look up every word of a text.
inline constexpr auto fillers = [] {
    std::array<std::string_view, std::ranges::count(table, Role::filler, &SpokenWord::role)> words{};
    std::size_t next = 0;
    for (const SpokenWord& row : table) {
        if (row.role == Role::filler) {
            words[next++] = row.words;
        }
    }
    return words;
}();

constexpr bool isFiller(std::string_view word) { return std::ranges::find(fillers, word) != fillers.end(); }

}  // namespace ovrin::SpokenWords
