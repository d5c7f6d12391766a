/*
 * Runs ICU regular expressions over UTF-8 text. Each Regex holds a shared, immutable Compiled
 * pattern taken from a bounded process-wide cache keyed by options and pattern text. Every search
 * converts the text to UTF-16 through Utf16Text, makes a matcher of its own and maps ICU group
 * offsets back into Match values. ICU failures, in compiling, searching or replacing, are turned
 * into RegexError with ICU's error name.
 */
#include "core/text/Regex.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

#include "core/text/Utf16Text.h"

namespace ovrin::unicode {

namespace {

using detail::Utf16Text;

// ICU takes an int32_t length, so the byte count goes through checkedLength before the UTF-8 is
// converted.
icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), detail::checkedLength(text.size())));
}

std::string quoted(const std::string& pattern) { return "\"" + pattern + "\""; }

// Group 0 is the whole match, followed by each capture group in order. A group that took no part
// in the match reports a negative start and becomes nullopt.
Match matchOf(const icu::RegexMatcher& matcher, const Utf16Text& text) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t count = matcher.groupCount();
    Match match;
    match.groups.reserve(static_cast<std::size_t>(count) + 1);
    for (int32_t group = 0; group <= count; ++group) {
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        if (U_FAILURE(status) || start < 0) {
            match.groups.emplace_back(std::nullopt);
            // The status is reset so that one group's failure does not carry into the start and
            // end calls for the groups after it.
            status = U_ZERO_ERROR;
        } else {
            match.groups.emplace_back(text.segment(start, end));
        }
    }
    return match;
}

}  // namespace

// The pattern text is kept beside the ICU pattern for error messages and for pattern().
struct Regex::Compiled {
    std::string pattern;
    std::unique_ptr<icu::RegexPattern> icu;

    // A matcher of the caller's own over `text`, which must outlive it. ICU's RegexPattern is
    // safe to share for this; matchers are not, so none is kept.
    std::unique_ptr<icu::RegexMatcher> matcher(const Utf16Text& text) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> result(icu->matcher(text.units(), status));
        check(status, "matching");
        return result;
    }

    // Every failure message names the pattern and the step it failed in, and the ICU error name is
    // carried separately in the RegexError.
    void check(UErrorCode status, const char* during) const {
        if (U_FAILURE(status)) {
            const std::string name = u_errorName(status);
            throw RegexError("regular expression " + quoted(pattern) + " failed while " + during + ": " + name, name);
        }
    }
};

namespace {

// ICU takes a millisecond or more to compile a pattern that uses a property class such as
// \p{L} under case-insensitive matching (it closes the whole class over case), which is far
// more than matching a long dictation. Rules build their patterns on every call, so compiled
// patterns are kept by text and options and handed out again; they are immutable, so sharing
// them is safe. The bound keeps a changing vocabulary from growing the cache without end.
class CompiledPatterns {
public:
    using Entry = std::shared_ptr<const Regex::Compiled>;

    // A hit stamps the entry with the next clock value, so patterns still in use are the last to
    // be evicted.
    Entry find(const std::string& key) {
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) {
            return nullptr;
        }
        found->second.lastUse = ++clock_;
        return found->second.compiled;
    }

    // Evicts only when the cache is full and the key is new; the least recently stamped entry
    // goes, found by a linear scan. Two threads that compile the same key at once both insert it,
    // and the later one replaces the earlier.
    void insert(const std::string& key, Entry compiled) {
        const std::lock_guard lock(mutex_);
        if (entries_.size() >= capacity && !entries_.contains(key)) {
            auto oldest = entries_.begin();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->second.lastUse < oldest->second.lastUse) {
                    oldest = it;
                }
            }
            entries_.erase(oldest);
        }
        entries_[key] = Slot{std::move(compiled), ++clock_};
    }

private:
    static constexpr std::size_t capacity = 256;

    struct Slot {
        Entry compiled;
        uint64_t lastUse = 0;
    };

    std::mutex mutex_;
    std::unordered_map<std::string, Slot> entries_;
    // Grows by one on each find hit and insert, and gives the order of use that eviction compares.
    uint64_t clock_ = 0;
};

// A single cache for the whole process, built on first use.
CompiledPatterns& compiledPatterns() {
    static CompiledPatterns cache;
    return cache;
}

}  // namespace

Regex::Regex(std::string_view pattern) : Regex(pattern, Options{}) {}

Regex::Regex(std::string_view pattern, Options options) {
    uint32_t flags = 0;
    if (options.caseInsensitive) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options.multiline) {
        flags |= UREGEX_MULTILINE;
    }
    if (options.dotAll) {
        flags |= UREGEX_DOTALL;
    }
    // The options live in the key as decimal flag bits, so the same pattern with different options
    // is compiled and cached separately. No options give flags 0, so "a+" is cached as "0:a+".
    std::string key = std::to_string(flags) + ':';
    key += pattern;
    compiled_ = compiledPatterns().find(key);
    if (compiled_) {
        return;
    }

    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::string(pattern);
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    compiled->icu.reset(icu::RegexPattern::compile(fromUtf8(pattern), flags, where, status));
    // A pattern that fails to compile throws with ICU's parse offset and is never put into the
    // cache.
    if (U_FAILURE(status) || !compiled->icu) {
        const std::string name = u_errorName(status);
        throw RegexError("invalid regular expression " + quoted(compiled->pattern) + ": " + name + " at offset " +
                             std::to_string(where.offset),
                         name);
    }
    compiled_ = std::move(compiled);
    compiledPatterns().insert(key, compiled_);
}

const std::string& Regex::pattern() const noexcept { return compiled_->pattern; }

bool Regex::matchesIn(std::string_view text) const {
    const Utf16Text source(text);
    // The matcher borrows source, so source has to stay alive until the matcher is destroyed.
    const auto matcher = compiled_->matcher(source);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    compiled_->check(status, "searching");
    return found;
}

std::optional<Match> Regex::firstMatch(std::string_view text) const {
    const Utf16Text source(text);
    const auto matcher = compiled_->matcher(source);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    compiled_->check(status, "searching");
    if (!found) {
        return std::nullopt;
    }
    return matchOf(*matcher, source);
}

// The loop ends both when there are no more matches and when find fails, so the status is checked
// after the loop.
std::vector<Match> Regex::allMatches(std::string_view text) const {
    const Utf16Text source(text);
    const auto matcher = compiled_->matcher(source);
    std::vector<Match> matches;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status)) {
        matches.push_back(matchOf(*matcher, source));
    }
    compiled_->check(status, "searching");
    return matches;
}

// Searches only inside the given byte ranges of text. Transparent bounds let lookaround and word
// boundaries see the text outside a range; with non-anchoring bounds, ^ and $ do not match at a
// range's edges.
std::vector<Match> Regex::allMatchesWithin(std::string_view text, const std::vector<Span>& utf8Ranges) const {
    std::vector<Match> matches;
    if (utf8Ranges.empty()) {
        return matches;
    }
    const Utf16Text source(text);
    const auto matcher = compiled_->matcher(source);
    matcher->useTransparentBounds(true);
    matcher->useAnchoringBounds(false);
    // Byte offsets become code-unit offsets by the same walk as the conversion, resumed from
    // one range to the next.
    const int32_t n = detail::checkedLength(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t byte = 0;
    int32_t unit = 0;
    // Text in which every byte became one code unit needs no walk.
    const bool oneUnitPerByte = static_cast<std::size_t>(source.length()) == text.size();
    // The walk only moves forward, so ranges are expected in increasing order. Offsets past the
    // end are clamped to the text length, and ranges that end up empty or reversed are skipped.
    const auto unitAt = [&](std::size_t offset) {
        const int32_t target = static_cast<int32_t>(std::min<std::size_t>(offset, static_cast<std::size_t>(n)));
        if (oneUnitPerByte) {
            return target;
        }
        while (byte < target) {
            UChar32 c;
            U8_NEXT(bytes, byte, n, c);
            // A code point above U+FFFF takes two UTF-16 units. A four-byte character therefore
            // moves unit by 2, and a two-byte "é" moves it by 1.
            unit += c > 0xFFFF ? 2 : 1;
        }
        return unit;
    };
    UErrorCode status = U_ZERO_ERROR;
    for (const Span& range : utf8Ranges) {
        const int32_t start = unitAt(range.start);
        const int32_t end = unitAt(range.end());
        if (end <= start) {
            continue;
        }
        matcher->region(start, end, status);
        compiled_->check(status, "searching");
        while (matcher->find(status)) {
            matches.push_back(matchOf(*matcher, source));
        }
        compiled_->check(status, "searching");
    }
    return matches;
}

// ICU expands group references such as $1 and backslash escapes in replacement for each match.
std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    const Utf16Text source(text);
    const auto matcher = compiled_->matcher(source);
    UErrorCode status = U_ZERO_ERROR;
    // Without any match the input comes back through WellFormedUtf8 and no UTF-16 result is built.
    if (!matcher->find(status)) {
        compiled_->check(status, "searching");
        return std::string(detail::WellFormedUtf8(text).view());
    }
    const icu::UnicodeString expansion = fromUtf8(replacement);
    icu::UnicodeString result;
    do {
        matcher->appendReplacement(result, expansion, status);
        if (U_FAILURE(status)) {
            const std::string name = u_errorName(status);
            throw RegexError("replacement \"" + std::string(replacement) + "\" for regular expression " +
                                 quoted(compiled_->pattern) + " failed: " + name,
                             name);
        }
    } while (matcher->find(status));
    compiled_->check(status, "searching");
    matcher->appendTail(result);
    std::string out;
    return result.toUTF8String(out);
}

// Unlike the string overload, the callback's text is inserted literally with no group expansion,
// after passing through WellFormedUtf8.
std::string Regex::replaceAll(std::string_view text,
                              const std::function<std::string(const Match&)>& replacement) const {
    const Utf16Text source(text);
    const auto matcher = compiled_->matcher(source);
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status)) {
        compiled_->check(status, "searching");
        return std::string(detail::WellFormedUtf8(text).view());
    }
    std::string out;
    out.reserve(text.size());
    // UTF-16 offset of the end of the last match: the text between it and the next match is copied
    // over unchanged.
    int32_t copied = 0;
    do {
        const Match match = matchOf(*matcher, source);
        const std::string replaced = replacement(match);
        source.appendUtf8(out, copied, static_cast<int32_t>(match.whole().utf16.start));
        out += detail::WellFormedUtf8(replaced).view();
        copied = static_cast<int32_t>(match.whole().utf16.end());
    } while (matcher->find(status));
    compiled_->check(status, "searching");
    source.appendUtf8(out, copied, source.length());
    return out;
}

std::string Regex::escape(std::string_view literal) {
    const int32_t n = detail::checkedLength(literal.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(literal.data());
    std::string out;
    out.reserve(literal.size() * 2);
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, n, c);
        const bool asciiAlphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // ICU reads a backslash before any character other than an ASCII letter or digit as that
        // character itself. Escaping pattern whitespace too keeps the literal intact even
        // inside (?x), which would otherwise drop it.
        if ((c >= 0 && c < 0x80 && !asciiAlphanumeric) ||
            (c >= 0x80 && u_hasBinaryProperty(c, UCHAR_PATTERN_WHITE_SPACE))) {
            out += '\\';
        }
        out.append(literal.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

}  // namespace ovrin::unicode
