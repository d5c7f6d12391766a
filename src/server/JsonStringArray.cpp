/*
 * Checks that text is exactly one JSON array of strings without building anything. A Reader holds
 * a position into the view, and each of its methods moves that position past what it accepts.
 * isJsonStringArray drives it through '[', comma-separated strings and ']'; string() hands escapes
 * to escape() and hex4(), and bytes of 0x80 and above to utf8Sequence(). Any failing step returns
 * false at once, so a position left partway through a rejected token is never used again.
 */
#include "server/JsonStringArray.h"

#include <cstddef>
#include <cstdint>

namespace ovrin::server {

namespace {

// Reads `text` from `at`, moving `at` past what it accepts.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool done() const { return at_ == text_.size(); }

    void skipWhitespace() {
        while (at_ < text_.size() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++at_;
        }
    }

    bool take(char expected) {
        if (at_ < text_.size() && text_[at_] == expected) {
            ++at_;
            return true;
        }
        return false;
    }

    // The string must close before the text ends, so "\"abc" fails. Raw bytes below 0x20 are
    // refused, as JSON requires them to be escaped.
    bool string() {
        if (!take('"')) {
            return false;
        }
        while (at_ < text_.size()) {
            const auto byte = static_cast<unsigned char>(text_[at_]);
            if (byte == '"') {
                ++at_;
                return true;
            }
            if (byte < 0x20) {
                return false;
            }
            if (byte == '\\') {
                ++at_;
                if (!escape()) {
                    return false;
                }
            } else if (byte < 0x80) {
                ++at_;
            } else if (!utf8Sequence()) {
                return false;
            }
        }
        return false;
    }

private:
    char peek() const { return text_[at_]; }

    bool escape() {
        if (at_ >= text_.size()) {
            return false;
        }
        const char kind = text_[at_++];
        // After a backslash, only the eight single-letter escapes or 'u' with four hex digits are
        // accepted; "\x" fails.
        if (kind != 'u') {
            return kind == '"' || kind == '\\' || kind == '/' || kind == 'b' || kind == 'f' || kind == 'n' ||
                kind == 'r' || kind == 't';
        }
        const long unit = hex4();
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (!take('\\') || !take('u')) {
                return false;
            }
            const long low = hex4();
            return low >= 0xDC00 && low <= 0xDFFF;
        }
        return unit >= 0;
    }

    // Four hex digits as a number; -1 when they are not.
    long hex4() {
        // at_ never passes the end, so the subtraction cannot wrap. With fewer than four
        // characters left the result is -1; a bad digit also gives -1, after at_ has already moved
        // over the digits before it.
        if (text_.size() - at_ < 4) {
            return -1;
        }
        long value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                   : -1;
            if (digit < 0) {
                return -1;
            }
            value = value * 16 + digit;
        }
        return value;
    }

    // One multi-byte UTF-8 sequence: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8Sequence() {
        const auto lead = static_cast<unsigned char>(text_[at_]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // 0x80–0xBF (continuation bytes), 0xC0–0xC1 (overlong only) and 0xF5 and above (past
        // U+10FFFF) fail as lead bytes. Only the second byte's range is narrowed: after E0 it must
        // be A0–BF, after ED 80–9F, after F0 90–BF, and after F4 80–8F. The encoded surrogate ED
        // A0 80, for example, fails at A0.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails before any byte past the view is read.
        if (text_.size() - at_ < length) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text_[at_ + i]);
            if (next < low || next > high) {
                return false;
            }
            low = 0x80;
            high = 0xBF;
        }
        at_ += length;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

bool isJsonStringArray(std::string_view text) {
    Reader reader(text);
    reader.skipWhitespace();
    if (!reader.take('[')) {
        return false;
    }
    reader.skipWhitespace();
    // "[]" and "[ ]" are accepted. Otherwise at least one string is needed, and a trailing comma
    // as in ["a",] fails, because string() then finds ']' instead of a quote.
    if (!reader.take(']')) {
        do {
            reader.skipWhitespace();
            if (!reader.string()) {
                return false;
            }
            reader.skipWhitespace();
        } while (reader.take(','));
        if (!reader.take(']')) {
            return false;
        }
    }
    // Only whitespace may follow the closing bracket: "[] x" fails.
    reader.skipWhitespace();
    return reader.done();
}

}  // namespace ovrin::server
