#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether the user's edit of a dictated span is a correction worth learning: a few words swapped
// for a few others, nothing more. Texts are UTF-16 as the field reports them; words compare by
// canonical equivalence and case matters.
namespace ovrin::CorrectionLearning {

// Longest term handed to the vocabulary, in UTF-16 code units.
inline constexpr std::size_t maximumTermLength = 80;
// Most words on either side of a replacement.
inline constexpr std::size_t maximumReplacedWords = 3;

// The text split at white space (line breaks included), each piece stripped at both ends of
// sentence punctuation, quotation marks and brackets; pieces left empty are dropped. Apostrophes
// and hyphens stay: they may belong to the word.
std::vector<std::u16string> words(std::u16string_view text);

// The term learned from the span reading `from` becoming `to`, in UTF-8: the new words of a
// replacement of one to three words by one to three other words, each a plain word of letters,
// marks and digits. None when the edit is anything else: an insertion, a deletion, a rewrite of
// the end of the span by more than one word, a reordering, symbols, or a changed number of line
// breaks.
std::optional<std::string> replacement(std::u16string_view from, std::u16string_view to);

}  // namespace ovrin::CorrectionLearning
