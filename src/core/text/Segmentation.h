#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/text/Unicode.h"

// Unicode text segmentation (UAX 29) with ICU's root-locale break iterators: words, sentences
// and user-perceived characters (grapheme clusters). Safe to call from any thread.
namespace ovrin::unicode {

// The word tokens: runs of letters (with inner apostrophes, as in "don't"), numbers (as in
// "3.50"), kana or ideographs. Punctuation, symbols and whitespace are not words.
std::vector<Segment> words(std::string_view text);
// words(text).size(), without building the words.
std::size_t wordCount(std::string_view text);

// The sentences in order, as the segmentation gives them: each with the whitespace and line
// break that follow it, the first also with any that precede it; callers trim. Stretches of
// nothing but whitespace (such as a blank line between paragraphs) are not sentences.
std::vector<Segment> sentences(std::string_view text);

// Characters as the user sees them: "e" plus a combining accent, a flag, a family emoji
// joined by zero-width joiners are one each.
std::size_t graphemeCount(std::string_view utf8);
// Where those characters begin and end, as byte offsets into the UTF-8 text: 0 first and the
// text's size last (only 0 for an empty text), so character i spans [b[i], b[i + 1]).
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8);

// Whether a UTF-16 offset falls between two characters: true at both ends of the text, false
// inside a surrogate pair, between a letter and its combining mark, and beyond the end.
bool isGraphemeBoundary(std::u16string_view text, std::size_t offset);
// Whether the range lies within the text and both its ends are grapheme boundaries.
bool rangeOnGraphemeBoundaries(std::u16string_view text, std::size_t start, std::size_t length);

}  // namespace ovrin::unicode
