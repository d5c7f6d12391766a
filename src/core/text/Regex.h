#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Unicode.h"

namespace ovrin::unicode {

// A pattern that ICU refused to compile, or a replacement that it refused to expand. The
// message names the pattern and ICU's error; `errorName` is ICU's own name for the error
// (for example "U_REGEX_MISMATCHED_PAREN").
class RegexError : public std::runtime_error {
public:
    RegexError(const std::string& message, std::string errorName)
        : std::runtime_error(message), errorName_(std::move(errorName)) {}

    const std::string& errorName() const noexcept { return errorName_; }

private:
    std::string errorName_;
};

// One match of a Regex. groups[0] is the whole match and is always present; a capture group
// that took no part in the match is std::nullopt, which is not the same as a group that
// matched the empty text.
struct Match {
    std::vector<std::optional<Segment>> groups;

    const Segment& whole() const { return *groups.front(); }
    // Throws std::out_of_range for a group number the pattern does not have.
    const std::optional<Segment>& group(std::size_t number) const { return groups.at(number); }
};

// A compiled ICU regular expression (ICU syntax: \p{...} classes, look-behind, inline flags
// such as (?i)). Immutable once built, so one instance may be shared between threads; each
// operation works on a matcher of its own. Copies share the compiled pattern, and so do
// instances built from the same pattern and options: compiled patterns are kept process-wide
// (the most recently used few hundred), so building a Regex on every call is cheap after the
// first.
//
// Operations search the whole text; offsets in results follow Segment. The text is matched as
// it is, never normalized. Should ICU give up on a match (its backtracking limit), the
// operation throws RegexError rather than answer wrongly.
class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool multiline = false;  // ^ and $ also at line breaks
        bool dotAll = false;     // . also matches line breaks
    };

    // Throw RegexError when the pattern does not compile.
    explicit Regex(std::string_view pattern);
    Regex(std::string_view pattern, Options options);

    const std::string& pattern() const noexcept;

    // Whether at least one match exists anywhere in the text.
    bool matchesIn(std::string_view text) const;
    std::optional<Match> firstMatch(std::string_view text) const;
    // Non-overlapping matches, left to right. (A pattern that is all look-ahead matches empty
    // text and so reports every position where it holds.)
    std::vector<Match> allMatches(std::string_view text) const;
    // allMatches confined to byte ranges of the text (in increasing order, not overlapping, on
    // character boundaries): a match is reported only when it lies wholly inside one range,
    // while look-behind, look-ahead and \b still see the text around the range. The search
    // costs in proportion to the ranges, so a caller that knows every match lies inside them
    // gets allMatches' answer without scanning the rest.
    std::vector<Match> allMatchesWithin(std::string_view text, const std::vector<Span>& utf8Ranges) const;

    // ICU's replacement syntax: $1 and ${name} insert groups, \$ and \\ are literal.
    // Throws RegexError for a replacement naming a group the pattern lacks.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;
    // Each match is replaced by what the function returns, taken literally.
    std::string replaceAll(std::string_view text, const std::function<std::string(const Match&)>& replacement) const;

    // A pattern that matches exactly the given text, every metacharacter escaped.
    static std::string escape(std::string_view literal);

    // The compiled form, opaque outside the implementation.
    struct Compiled;

private:
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace ovrin::unicode
