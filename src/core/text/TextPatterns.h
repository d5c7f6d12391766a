#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Regex.h"
#include "core/text/Unicode.h"

// The regular expressions of the cleanup rules, each with a cheap scan that finds where in a
// text its matches can lie. ICU tries most of these patterns at every position of the text,
// which costs a millisecond or more on a long dictation; searching only the windows a scan
// returns (Regex::allMatchesWithin) gives the same matches at a small part of the cost. Every
// scan over-approximates: a window may hold no match, but no match ever lies outside the
// windows. Internal to the text rules.
//
// Scans take well-formed UTF-8; windows are byte ranges in increasing order, not overlapping.
namespace ovrin::TextPatterns {

using unicode::Span;

// The text case-folded code point by code point (full default folding, the comparison behind
// ICU's case-insensitive matching), able to tell which original characters any part of it
// came from. A word that ICU matches case-insensitively appears in the folded text as the
// word's own folding.
class FoldedText {
public:
    explicit FoldedText(std::string_view wellFormed);

    const std::string& text() const noexcept { return folded_; }
    // The original byte range of the code points that folded into [start, end).
    Span original(std::size_t start, std::size_t end) const;

    // Every place the folded literal occurs, as original byte ranges (overlapping ones too).
    std::vector<Span> occurrences(std::string_view foldedLiteral) const;
    bool contains(std::string_view foldedLiteral) const;

private:
    // A code point whose folded bytes differ from its own; everything between pieces was
    // copied byte for byte.
    struct Piece {
        uint32_t folded;
        uint32_t foldedLength;
        uint32_t original;
        uint32_t originalLength;
    };
    // The last piece starting at or before the folded offset (strictly before, if `before`).
    const Piece* pieceAt(std::size_t offset, bool before) const;

    std::string folded_;
    std::vector<Piece> pieces_;
};

// The full default case folding of a whole text, as FoldedText does it.
std::string caseFolded(std::string_view text);

// Windows sorted by start, with overlapping ones joined, as allMatchesWithin wants them.
std::vector<Span> merged(std::vector<Span> windows);

// A spoken list marker: optional filler words, an optional "number"/"item"/"step"/"point",
// then a cardinal (group 1) or an ordinal (group 2).
inline constexpr std::string_view listMarker =
    R"((?i)(?<![\p{L}\p{N}])(?:(?:and\s+then|and|then|so|okay|ok|well|next|finally)[, ]+)*(?:(?:number|item|step|point)\s+)?(?:(for\s+one|one|two|three|four|five|six|seven|eight|nine|ten|10|[1-9])(?:[,.:]\s+|\s+(?=(?:we|i|you|they|he|she|it)\b))|(first(?:ly)?|second(?:ly)?|third(?:ly)?|fourth|fifth|sixth|seventh|eighth|ninth|tenth)[,.:]?\s+))";
std::vector<Span> listMarkerWindows(std::string_view wellFormed, const FoldedText& folded);

// The patterns below that name spoken words are built from the spoken-word table
// (SpokenWords.h); their shapes show the table's words as <...>. Words and parts of a cue are
// matched as written; where commas or spaces may divide the parts of a cue ("no, sorry") the
// pattern has [, ]+.

// A character of a word as the preservation check splits words: a letter, a combining mark, a
// digit, an apostrophe, or a zero-width joiner. A mark or joiner belongs to the letter before
// it, so a pattern whose group is a word must take them too.
inline constexpr std::string_view wordCharacter = R"([\p{L}\p{M}\p{N}'\x{200D}])";

// On lower-cased text: a filler, a part of a correction cue or a spoken control, or an
// immediate repetition of one to four words:
//   \b(<every part needing editing>)\b|\b([\p{L}\p{M}']+(?:\s+[\p{L}\p{M}']+){0,3})\s+\2\b
const std::string& fillerOrRepetition();
std::vector<Span> fillerOrRepetitionWindows(std::string_view lowered);

// A request for a list: "shopping list", "here are the things", "my tasks are"...
inline constexpr std::string_view listRequest =
    R"((?i)\b(?:(?:shopping|packing|todo|to-do|task) list|(?:here are|we need)[^.!?]{0,60}\b(?:things|items|steps)|(?:things|items|tasks) to (?:pack|buy|do)|(?:my|our) (?:tasks|requirements|options) (?:are|include))\b)";
std::vector<Span> listRequestWindows(std::string_view wellFormed, const FoldedText& folded);

// A spoken self-correction: (?i)\b(<cues telling a correction>)\b
const std::string& correctionCue();
std::vector<Span> correctionCueWindows(const FoldedText& folded);

// Spoken punctuation and layout, and words that ask for more editing:
//   (?i)\b(<marks, quotations and editing words>)\b
const std::string& editingControl();
std::vector<Span> editingControlWindows(const FoldedText& folded);

// Spoken marks talked about rather than given as commands ("the word comma"):
//   (?i)\b(<mentioning words>)\s+(<marks>)\b
const std::string& controlDiscussed();
std::vector<Span> controlDiscussedWindows(std::string_view wellFormed, const FoldedText& folded);

// A revision: abandoned word (group 1), cue (group 2), replacement (group 3), where a word is
// a run of wordCharacter. All look-ahead, so chained revisions give one (empty) match each:
//   (?i)(?=\b(<word>)[, ]+(<revising cues>)[, ]+(<word>))
const std::string& revision();
std::vector<Span> revisionWindows(std::string_view wellFormed, const FoldedText& folded);

// A list marker at the start of a line: "1.", "2)", "-", "*" or "•" and white space.
inline constexpr std::string_view lineMarker = R"((?m)^\s*(?:[0-9]+[.)]|[-*•])\s+)";
// False when no line of the text begins with a digit, "-", "*" or "•", so lineMarker cannot match.
bool mayHaveLineMarker(std::string_view wellFormed);

// A number (with sign, separators and an optional percent sign) or a currency sign.
// Not part of a word: no letter, mark or digit just before it.
inline constexpr std::string_view numberLiteral =
    R"((?<![\p{L}\p{M}\p{N}])[-+−]?\p{N}+(?:[.,:/]\p{N}+)*(?:\s?%)?|[$€£¥])";
std::vector<Span> numberLiteralWindows(std::string_view wellFormed);

// Windows for the case-sensitive patterns \b<word>\b, one list per word, for words of ASCII
// letters with at most one apostrophe inside ("don't", "gonna"): a match is a whole run of
// ASCII letters, or two runs joined by the apostrophe.
std::vector<std::vector<Span>> wordWindows(std::string_view text, const std::vector<std::string_view>& words);

// Windows for a case-insensitive pattern whose every match is a whole occurrence of the
// literal (a vocabulary term, a spoken control word): the literal's occurrences.
std::vector<Span> literalWindows(const FoldedText& folded, std::string_view literal);

}  // namespace ovrin::TextPatterns
