/*
 * Implements the Unicode helpers on ICU's C and C++ APIs. UTF-8 is either walked with ICU's U8
 * macros, which read each maximal ill-formed sequence as one negative value that is counted or
 * written as U+FFFD, or first repaired through WellFormedUtf8 before it reaches the normalizer or
 * the case mapper. Every length passed to ICU goes through checkedLength, so a text beyond the
 * int32_t range throws std::length_error, and every failed ICU status becomes a std::runtime_error
 * naming the step. One NFC normalizer, loaded on first use, serves all the checks and conversions.
 */
#include "core/text/Unicode.h"

#include <stdexcept>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "core/text/Utf16Text.h"

namespace ovrin::unicode {

namespace {

using detail::checkedLength;
using detail::WellFormedUtf8;

constexpr UChar32 replacementCharacter = 0xFFFD;

void throwIfFailed(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
    }
}

const icu::Normalizer2& nfcNormalizer() {
    // C++ runs this initializer once even with concurrent callers; if it throws, the static stays
    // uninitialized and the next call tries again.
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
        throwIfFailed(status, "loading the NFC data");
        return instance;
    }();
    return *normalizer;
}

icu::StringPiece piece(std::string_view text) { return icu::StringPiece(text.data(), checkedLength(text.size())); }

bool isNfc(std::string_view wellFormed) {
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = nfcNormalizer().isNormalizedUTF8(piece(wellFormed), status);
    throwIfFailed(status, "NFC check");
    return normalized;
}

std::string nfcOfWellFormed(std::string_view wellFormed) {
    std::string out;
    out.reserve(wellFormed.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    nfcNormalizer().normalizeUTF8(0, piece(wellFormed), sink, nullptr, status);
    throwIfFailed(status, "NFC normalization");
    return out;
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
    const int32_t n = checkedLength(utf8.size());
    // One code unit per byte is the most the conversion can write, since a 4-byte sequence gives
    // two units and shorter ones give one. For "é" (2 bytes) the buffer holds 2 units and is cut
    // to the 1 written.
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), n, &written, utf8.data(), n, replacementCharacter, nullptr, &status);
    throwIfFailed(status, "UTF-8 to UTF-16 conversion");
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    const int32_t n = checkedLength(utf16.size());
    // Three bytes per code unit bounds the output: a BMP unit needs up to three, a surrogate pair
    // (two units) needs four, and an unpaired surrogate becomes the three-byte U+FFFD. The product
    // goes through checkedLength as well, so UTF-16 text longer than a third of the int32_t range
    // throws.
    const int32_t capacity = checkedLength(utf16.size() * 3);
    std::string out(static_cast<std::size_t>(capacity), '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), capacity, &written, utf16.data(), n, replacementCharacter, nullptr, &status);
    throwIfFailed(status, "UTF-16 to UTF-8 conversion");
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    const int32_t n = checkedLength(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    std::size_t length = 0;
    int32_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            ++length;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // An ill-formed sequence counts one unit, the U+FFFD that toUtf16 would write, and a code
        // point above U+FFFF counts two: "a😀" gives 1 + 2 = 3.
        length += c < 0 ? 1 : U16_LENGTH(c);
    }
    return length;
}

std::size_t utf8Length(std::u16string_view utf16) {
    const int32_t n = checkedLength(utf16.size());
    std::size_t length = 0;
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U16_NEXT(utf16.data(), i, n, c);
        // An unpaired surrogate comes out as U+FFFD, three bytes.
        length += U_IS_SURROGATE(c) ? 3 : static_cast<std::size_t>(U8_LENGTH(c));
    }
    return length;
}

std::u32string codePoints(std::string_view utf8) {
    const int32_t n = checkedLength(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    std::u32string out;
    out.reserve(utf8.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        out.push_back(static_cast<char32_t>(c < 0 ? replacementCharacter : c));
    }
    return out;
}

std::string fromCodePoints(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        // U8_APPEND_UNSAFE checks nothing, so only Unicode scalar values may reach it; anything
        // else is replaced first.
        const bool scalar = c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
        const UChar32 point = scalar ? static_cast<UChar32>(c) : replacementCharacter;
        char units[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(units, length, point);
        out.append(units, static_cast<std::size_t>(length));
    }
    return out;
}

std::string nfc(std::string_view text) {
    const WellFormedUtf8 wellFormed(text);
    return nfcOfWellFormed(wellFormed.view());
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    const WellFormedUtf8 left(a);
    const WellFormedUtf8 right(b);
    if (left.view() == right.view()) {
        return true;
    }
    // Most text arrives composed already; then differing bytes settle it without copying.
    const bool leftNfc = isNfc(left.view());
    const bool rightNfc = isNfc(right.view());
    // NFC is unique for each canonical equivalence class, so two different texts that are both
    // already NFC can never be equivalent.
    if (leftNfc && rightNfc) {
        return false;
    }
    // For U+00E9 against "e" followed by U+0301, the left side is already NFC and kept as it is,
    // the right side is composed to U+00E9, and the two compare equal.
    const std::string leftForm = leftNfc ? std::string(left.view()) : nfcOfWellFormed(left.view());
    const std::string rightForm = rightNfc ? std::string(right.view()) : nfcOfWellFormed(right.view());
    return leftForm == rightForm;
}

bool canonicallyEqual(std::u16string_view a, std::u16string_view b) {
    if (a == b) {
        return true;
    }
    // Read-only aliases: nothing is copied unless a side has to be normalized.
    const icu::UnicodeString left(false, a.data(), checkedLength(a.size()));
    const icu::UnicodeString right(false, b.data(), checkedLength(b.size()));
    const icu::Normalizer2& normalizer = nfcNormalizer();
    // One status serves both checks: an ICU call given a failed status returns at once, so the
    // single check after them reports the first failure. The same holds for the two normalize
    // calls below.
    UErrorCode status = U_ZERO_ERROR;
    const bool leftNfc = normalizer.isNormalized(left, status);
    const bool rightNfc = normalizer.isNormalized(right, status);
    throwIfFailed(status, "NFC check");
    if (leftNfc && rightNfc) {
        return false;
    }
    const icu::UnicodeString leftForm = leftNfc ? left : normalizer.normalize(left, status);
    const icu::UnicodeString rightForm = rightNfc ? right : normalizer.normalize(right, status);
    throwIfFailed(status, "NFC normalization");
    return leftForm == rightForm;
}

std::string lowercased(std::string_view text) {
    const WellFormedUtf8 wellFormed(text);
    std::string out;
    // Full lower-casing can lengthen the text ("İ", two bytes, becomes three), so this reserve is
    // only a first guess and the sink grows the string as needed.
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale; nullptr would be the process's default locale.
    icu::CaseMap::utf8ToLower("", 0, piece(wellFormed.view()), sink, nullptr, status);
    throwIfFailed(status, "lower-case mapping");
    return out;
}

std::string trimmed(std::string_view text) {
    const int32_t n = checkedLength(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t start = 0;
    while (start < n) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, n, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        start = next;
    }
    int32_t end = n;
    // Each scan stops at the first code point that is not white space, and an ill-formed sequence
    // (c < 0) stops it too. The backward scan is bounded by `start`, so it never re-reads bytes
    // already trimmed; text that is all white space leaves start == end and gives an empty result.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    // Only the kept middle is repaired, so the result is well-formed even when the input was not.
    const WellFormedUtf8 wellFormed(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    return std::string(wellFormed.view());
}

bool isWhiteSpace(char32_t c) noexcept { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool isLetter(char32_t c) noexcept { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }

bool isNumber(char32_t c) noexcept { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }

bool isMark(char32_t c) noexcept { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

bool isUppercase(char32_t c) noexcept { return u_isUUppercase(static_cast<UChar32>(c)); }

bool isControlOrFormat(char32_t c) noexcept {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0;
}

}  // namespace ovrin::unicode
