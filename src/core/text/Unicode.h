#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The program's Unicode vocabulary, on ICU: encodings, lengths, canonical equivalence, case and
// trimming. Text crosses interfaces as UTF-8; lengths that meet other applications or the
// vocabulary limits are UTF-16 code units. Ill-formed UTF-8 is never an error: every maximal
// ill-formed subsequence reads as one U+FFFD, and every text returned here is well-formed.
// The regular expressions are in Regex.h, words, sentences and characters in Segmentation.h.
namespace ovrin::unicode {

// A range of code units of one encoding.
struct Span {
    std::size_t start = 0;
    std::size_t length = 0;

    std::size_t end() const noexcept { return start + length; }
    friend bool operator==(const Span&, const Span&) = default;
};

// A piece found in a text: its own text, and where it lies in the text it was found in, both in
// UTF-16 code units (how ranges are counted everywhere else) and in bytes of the UTF-8 text as
// it was passed in (so the caller can slice its own string).
struct Segment {
    std::string text;
    Span utf16;
    Span utf8;

    friend bool operator==(const Segment&, const Segment&) = default;
};

std::u16string toUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// Length in UTF-16 code units, without converting.
std::size_t utf16Length(std::string_view utf8);
// Length in UTF-8 bytes of UTF-16 text, without converting. (Of UTF-8 text it is its size().)
std::size_t utf8Length(std::u16string_view utf16);

std::u32string codePoints(std::string_view utf8);
// Code points as UTF-8; a surrogate or a value past U+10FFFF becomes U+FFFD.
std::string fromCodePoints(std::u32string_view text);

// Normalization Form C: the form in which canonically equivalent texts are equal.
std::string nfc(std::string_view text);
// Unicode canonical equivalence: a precomposed letter equals the letter and its combining mark.
bool canonicallyEqual(std::string_view a, std::string_view b);
// The same on UTF-16 text as other applications report it; an unpaired surrogate equals only
// itself.
bool canonicallyEqual(std::u16string_view a, std::u16string_view b);

// Full lower-case mapping in the root locale, so the result does not depend on the user's
// language: "ß" stays, "İ" becomes "i" with a combining dot above.
std::string lowercased(std::string_view text);

// The text without leading and trailing "whitespace and newlines": code points with the
// Unicode White_Space property (spaces of every width, tab, line feed and the other line
// breaks, U+0085, U+2028, U+2029, no-break spaces). Zero-width characters are not whitespace.
std::string trimmed(std::string_view text);

// Code point properties, as the regular expressions' \p{...} classes see them.
bool isWhiteSpace(char32_t c) noexcept;       // White_Space
bool isLetter(char32_t c) noexcept;           // \p{L}
bool isNumber(char32_t c) noexcept;           // \p{N}
bool isMark(char32_t c) noexcept;             // \p{M}
bool isUppercase(char32_t c) noexcept;        // Uppercase
bool isControlOrFormat(char32_t c) noexcept;  // \p{Cc} or \p{Cf}

}  // namespace ovrin::unicode
