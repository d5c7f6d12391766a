#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "core/text/Unicode.h"

namespace ovrin::unicode::detail {

// UTF-8 text converted once to the UTF-16 that ICU's matchers and break iterators work on,
// able to tell where each code unit came from so that results can name byte offsets of the
// caller's own string, which must outlive it. Internal to the toolkit.
class Utf16Text {
public:
    explicit Utf16Text(std::string_view utf8);
    Utf16Text(const Utf16Text&) = delete;
    Utf16Text& operator=(const Utf16Text&) = delete;

    const icu::UnicodeString& units() const noexcept { return units_; }
    int32_t length() const noexcept { return units_.length(); }

    // Byte offset in the original UTF-8 of a code-unit offset in 0...length().
    std::size_t utf8Offset(int32_t utf16Offset) const;
    // The code units in [start, end) as well-formed UTF-8.
    std::string utf8(int32_t start, int32_t end) const;
    void appendUtf8(std::string& out, int32_t start, int32_t end) const;
    Segment segment(int32_t start, int32_t end) const;

private:
    std::string_view original_;
    icu::UnicodeString units_;
    // Byte offset of every code unit, plus one for the end, worked out on first use: many
    // callers never ask. Not needed when every code unit came from one byte.
    mutable std::vector<uint32_t> utf8Offsets_;
};

// The text as-is when it is well-formed UTF-8, else a copy in which every ill-formed
// subsequence is U+FFFD. Either way `view()` is well-formed.
class WellFormedUtf8 {
public:
    explicit WellFormedUtf8(std::string_view text);
    std::string_view view() const noexcept { return view_; }

private:
    std::string repaired_;
    std::string_view view_;
};

bool isWellFormedUtf8(std::string_view text) noexcept;

// ICU counts in int32_t; longer texts are refused rather than silently cut.
int32_t checkedLength(std::size_t length);

}  // namespace ovrin::unicode::detail
