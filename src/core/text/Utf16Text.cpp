/*
 * Provides the UTF-8 plumbing shared inside the Unicode toolkit: a guard for ICU's int32_t
 * lengths, a well-formedness test, a repair that turns ill-formed sequences into U+FFFD, and
 * Utf16Text, which converts UTF-8 once and maps code-unit offsets back to bytes of the caller's
 * string. The conversion, the repair and the offset table all read ill-formed input in U8_NEXT's
 * maximal pieces, one U+FFFD each. That shared reading keeps every code unit lined up with the
 * bytes it came from.
 */
#include "core/text/Utf16Text.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace ovrin::unicode::detail {

namespace {

constexpr UChar32 replacementCharacter = 0xFFFD;

const uint8_t* bytes(std::string_view text) noexcept { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace

int32_t checkedLength(std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("text longer than ICU can address");
    }
    return static_cast<int32_t>(length);
}

bool isWellFormedUtf8(std::string_view text) noexcept {
    const uint8_t* s = bytes(text);
    // Counted in int64_t so that texts beyond ICU's int32_t range can still be tested without
    // throwing, as noexcept requires.
    const auto n = static_cast<int64_t>(text.size());
    int64_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // U8_NEXT takes an int32_t length; a sequence is at most 4 bytes, so a window will do.
        const auto window = static_cast<int32_t>(std::min<int64_t>(n - i, 4));
        int32_t j = 0;
        UChar32 c;
        U8_NEXT(s + i, j, window, c);
        if (c < 0) {
            return false;
        }
        i += j;
    }
    return true;
}

WellFormedUtf8::WellFormedUtf8(std::string_view text) : view_(text) {
    // Well-formed text is only viewed, never copied, so the caller's string must then outlive this
    // object.
    if (isWellFormedUtf8(text)) {
        return;
    }
    const int32_t n = checkedLength(text.size());
    const uint8_t* s = bytes(text);
    // Each replacement takes three bytes where the ill-formed input may have had one, so some
    // slack avoids early regrowth: "a\xFFb" (3 bytes) becomes 5.
    repaired_.reserve(text.size() + 16);
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) {
            repaired_ += "\xEF\xBF\xBD";
        } else {
            repaired_.append(text.data() + start, static_cast<std::size_t>(i - start));
        }
    }
    view_ = repaired_;
}

Utf16Text::Utf16Text(std::string_view utf8) : original_(utf8) {
    const int32_t n = checkedLength(utf8.size());
    // Every byte yields at most one code unit (a 4-byte sequence yields two), so n units suffice.
    char16_t* out = units_.getBuffer(std::max(n, 1));
    if (out == nullptr) {
        throw std::bad_alloc();
    }
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out, std::max(n, 1), &written, utf8.data(), n, replacementCharacter, nullptr, &status);
    // The buffer is released before any throw so that units_ stays a usable string; on failure it
    // holds no code units.
    units_.releaseBuffer(U_SUCCESS(status) ? written : 0);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("UTF-8 to UTF-16 conversion failed: ") + u_errorName(status));
    }
}

std::size_t Utf16Text::utf8Offset(int32_t utf16Offset) const {
    // As many code units as bytes means every code unit came from a byte of its own.
    if (static_cast<std::size_t>(units_.length()) == original_.size()) {
        return static_cast<std::size_t>(utf16Offset);
    }
    if (utf8Offsets_.empty()) {
        // The same walk as the conversion: U8_NEXT reads ill-formed input in the same maximal
        // pieces that the conversion turned into one U+FFFD each.
        const int32_t n = static_cast<int32_t>(original_.size());
        const uint8_t* s = bytes(original_);
        utf8Offsets_.reserve(static_cast<std::size_t>(units_.length()) + 1);
        int32_t i = 0;
        while (i < n) {
            const auto start = static_cast<uint32_t>(i);
            UChar32 c;
            U8_NEXT(s, i, n, c);
            utf8Offsets_.push_back(start);
            // A code point above U+FFFF fills two code units, so it gets two entries, both at its
            // first byte. For "a😀b" the table is 0, 1, 1, 5, 6: unit offset 3 maps to byte 5, and
            // unit 2, inside the pair, maps to the emoji's start.
            if (c > 0xFFFF) {
                utf8Offsets_.push_back(start);
            }
        }
        utf8Offsets_.push_back(static_cast<uint32_t>(n));
    }
    // The offset is not range-checked here; it must lie in 0...length().
    return utf8Offsets_[static_cast<std::size_t>(utf16Offset)];
}

void Utf16Text::appendUtf8(std::string& out, int32_t start, int32_t end) const {
    if (end <= start) {
        return;
    }
    const int32_t count = end - start;
    const std::size_t old = out.size();
    // Three bytes per code unit covers every case, pairs and unpaired surrogates included. The
    // string is grown to that bound, filled in place, then cut to what was written. A range that
    // splits a surrogate pair gives U+FFFD for the lone half.
    const int32_t capacity = checkedLength(static_cast<std::size_t>(count) * 3);
    out.resize(old + static_cast<std::size_t>(capacity));
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data() + old, capacity, &written, units_.getBuffer() + start, count, replacementCharacter,
                       nullptr, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("UTF-16 to UTF-8 conversion failed: ") + u_errorName(status));
    }
    out.resize(old + static_cast<std::size_t>(written));
}

std::string Utf16Text::utf8(int32_t start, int32_t end) const {
    std::string out;
    appendUtf8(out, start, end);
    return out;
}

Segment Utf16Text::segment(int32_t start, int32_t end) const {
    // The UTF-16 span comes straight from the ends, while the byte span maps both ends through the
    // offset table.
    const std::size_t byteStart = utf8Offset(start);
    return Segment{
        .text = utf8(start, end),
        .utf16 = {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)},
        .utf8 = {byteStart, utf8Offset(end) - byteStart},
    };
}

}  // namespace ovrin::unicode::detail
