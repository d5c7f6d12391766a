#include "core/text/CleanupPolicy.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

#include <unicode/utf8.h>

#include "core/text/CleanupPrompt.h"
#include "core/text/DictationFormatting.h"
#include "core/text/Regex.h"
#include "core/text/Segmentation.h"
#include "core/text/TextPatterns.h"
#include "core/text/Unicode.h"
#include "core/text/Utf16Text.h"

namespace ovrin::CleanupPolicy {

namespace {

using namespace std::chrono_literals;
using unicode::Regex;
// Sets of words owned elsewhere (the token lists of one check), and small sets that own theirs.
using WordViews = std::unordered_set<std::string_view>;
using Words = std::set<std::string, std::less<>>;

template <std::size_t N>
bool isOneOf(std::string_view token, const std::array<std::string_view, N>& words)
{
    return std::ranges::find(words, token) != words.end();
}

constexpr std::array<std::string_view, 4> fillers = {"um", "uh", "erm", "er"};
constexpr std::array<std::string_view, 8> functionWords = {"a", "an", "the", "is", "are", "am", "was", "were"};
// Words that must never be dropped as the abandoned half of a spoken correction.
constexpr std::array<std::string_view, 9> protectedWords = {"i",    "we", "you", "he",   "she",
                                                            "they", "it", "not", "never"};

bool isNegation(std::string_view token)
{
    return token == "not" || token == "never" || token == "no";
}

bool isContent(std::string_view token)
{
    return !isOneOf(token, fillers) && !isOneOf(token, functionWords);
}

struct Contraction {
    std::string_view contracted;
    std::string_view expanded;
};

constexpr std::array<Contraction, 16> contractions = {{
    {"don't", "do not"},
    {"doesn't", "does not"},
    {"didn't", "did not"},
    {"can't", "can not"},
    {"won't", "will not"},
    {"isn't", "is not"},
    {"aren't", "are not"},
    {"we're", "we are"},
    {"i'm", "i am"},
    {"it's", "it is"},
    {"let's", "let us"},
    {"you're", "you are"},
    {"they're", "they are"},
    {"i've", "i have"},
    {"wanna", "want to"},
    {"gonna", "going to"},
}};

// Spoken words, and the mark whose presence in the edited text lets them disappear.
struct SpokenControl {
    std::string_view words;
    std::string_view mark;
};

constexpr std::array<SpokenControl, 5> spokenControls = {{
    {"new paragraph", "\n\n"},
    {"new line", "\n"},
    {"comma", ","},
    {"period", "."},
    {"question mark", "?"},
}};

template <typename Visit>
void forEachCodePoint(std::string_view text, Visit visit)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, n, c);
        visit(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c), static_cast<std::size_t>(start),
              static_cast<std::size_t>(i));
    }
}

std::size_t whitespaceSeparatedWords(std::string_view text)
{
    std::size_t words = 0;
    bool inWord = false;
    forEachCodePoint(text, [&](char32_t c, std::size_t, std::size_t) {
        const bool space = unicode::isWhiteSpace(c);
        words += !space && !inWord ? 1 : 0;
        inWord = !space;
    });
    return words;
}

bool continuesToken(char32_t c)
{
    return unicode::isMark(c) || c == 0x200D;
}

// The tokens as views into the normalized text, which must outlive them.
std::vector<std::string_view> splitTokens(std::string_view normalizedText)
{
    std::vector<std::string_view> tokens;
    tokens.reserve(normalizedText.size() / 5 + 1);
    std::size_t start = 0;
    bool inToken = false;
    const auto close = [&](std::size_t end) {
        if (inToken) {
            tokens.push_back(normalizedText.substr(start, end - start));
        }
        inToken = false;
    };
    forEachCodePoint(normalizedText, [&](char32_t c, std::size_t from, std::size_t) {
        // A combining mark belongs to the letter before it.
        const bool part = c < 0x80 ? (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\''
                                   : unicode::isLetter(c) || unicode::isNumber(c) || (inToken && continuesToken(c));
        if (part && !inToken) {
            start = from;
            inToken = true;
        } else if (!part) {
            close(from);
        }
    });
    close(normalizedText.size());
    return tokens;
}

bool hasNumber(std::string_view token)
{
    if (std::ranges::all_of(token, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::ranges::any_of(token, [](char c) { return c >= '0' && c <= '9'; });
    }
    bool found = false;
    forEachCodePoint(token, [&](char32_t c, std::size_t, std::size_t) { found = found || unicode::isNumber(c); });
    return found;
}

// Numbers (with sign, separators and percent sign) and currency signs, in order.
std::vector<std::string> literals(std::string_view normalizedText, const Words& excluded)
{
    static const Regex literal(TextPatterns::numberLiteral);
    std::vector<std::string> found;
    for (const unicode::Match& match :
         literal.allMatchesWithin(normalizedText, TextPatterns::numberLiteralWindows(normalizedText))) {
        if (!excluded.contains(match.whole().text)) {
            found.push_back(match.whole().text);
        }
    }
    return found;
}

WordViews contentSet(const std::vector<std::string_view>& tokens)
{
    WordViews set;
    for (const std::string_view token : tokens) {
        if (isContent(token)) {
            set.insert(token);
        }
    }
    return set;
}

// The tokens that `keep` accepts, appended one by one; a run of one to four tokens that
// repeats the run just before it goes again, unless it holds a negation or a number.
template <typename Token, typename Keep>
std::vector<std::string_view> collapsed(const std::vector<Token>& tokens, Keep keep)
{
    std::vector<std::string_view> out;
    std::vector<char> guarded;
    for (const Token& token : tokens) {
        if (!keep(token)) {
            continue;
        }
        out.push_back(token);
        guarded.push_back(isNegation(token) || hasNumber(token) ? 1 : 0);
        for (std::size_t w = 1; w <= 4 && out.size() >= 2 * w; ++w) {
            const std::size_t last = out.size() - w;
            bool repeated = true;
            for (std::size_t k = 0; k < w && repeated; ++k) {
                repeated = guarded[last + k] == 0 && out[last + k] == out[last - w + k];
            }
            if (repeated) {
                out.resize(last);
                guarded.resize(last);
                break;
            }
        }
    }
    return out;
}

// An opening quotation mark, some text on one line, a closing one.
bool hasQuotedSpan(std::string_view text)
{
    static const Regex quoted(R"(["“‘'][^"”’'\n]+["”’'])");
    return quoted.matchesIn(text);
}

bool startsWithUppercaseLetter(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    return c >= 0 && unicode::isLetter(static_cast<char32_t>(c)) && unicode::isUppercase(static_cast<char32_t>(c));
}

// Whether the last character, as the user sees it, is exactly ".", "!" or "?" (and not, say,
// a period with a combining mark on it).
bool endsWithSentenceMark(std::string_view text)
{
    if (text.empty() || (text.back() != '.' && text.back() != '!' && text.back() != '?')) {
        return false;
    }
    // Only the characters just before the mark can join it into one cluster.
    int32_t start = static_cast<int32_t>(text.size()) - 1;
    for (int back = 0; back < 16 && start > 0; ++back) {
        U8_BACK_1(reinterpret_cast<const uint8_t*>(text.data()), 0, start);
    }
    const std::u16string tail = unicode::toUtf16(text.substr(static_cast<std::size_t>(start)));
    return unicode::isGraphemeBoundary(tail, tail.size() - 1);
}

bool matchesSomewhere(const Regex& pattern, std::string_view text, const std::vector<unicode::Span>& windows)
{
    return !pattern.allMatchesWithin(text, windows).empty();
}

}  // namespace

const std::string& instructions()
{
    return CleanupPrompt::instructions(CleanupPrompt::Profile::prose);
}

std::chrono::seconds completionBudget(std::string_view transcript)
{
    static const Regex editingControl(TextPatterns::editingControl);
    const std::size_t words = whitespaceSeparatedWords(transcript);
    const std::chrono::seconds tier = words < 26 ? 1s : words <= 75 ? 2s : words <= 150 ? 3s : 5s;
    if (tier >= 2s) {
        return tier;
    }
    // Spoken controls and corrections take the model longer than their length suggests.
    const unicode::detail::WellFormedUtf8 text(transcript);
    const TextPatterns::FoldedText folded(text.view());
    if (matchesSomewhere(editingControl, text.view(), TextPatterns::editingControlWindows(folded))
        || CleanupPrompt::profile(text.view()) != CleanupPrompt::Profile::prose) {
        return 2s;
    }
    return tier;
}

std::optional<CleanupResult> fastResult(std::string_view transcript, const std::vector<std::string>& vocabulary)
{
    static const Regex needsEditing(TextPatterns::fillerOrRepetition);
    const std::string text = unicode::trimmed(transcript);
    const std::string lowered = unicode::lowercased(text);
    if (matchesSomewhere(needsEditing, lowered, TextPatterns::fillerOrRepetitionWindows(lowered))) {
        return std::nullopt;
    }
    std::string result;
    const std::string formatted = DictationFormatting::apply(text);
    if (formatted != text) {
        result = DictationFormatting::preferredSpellings(formatted, vocabulary);
    } else if (CleanupPrompt::profile(text, formatted) != CleanupPrompt::Profile::prose) {
        return std::nullopt;
    } else if (startsWithUppercaseLetter(text) && endsWithSentenceMark(text)) {
        result = DictationFormatting::preferredSpellings(text, vocabulary);
    } else {
        return std::nullopt;
    }
    const CleanupOutcome outcome = result == transcript ? CleanupOutcome::unchanged : CleanupOutcome::changed;
    return CleanupResult{.text = std::move(result), .notice = std::nullopt, .outcome = outcome};
}

bool accept(std::string_view candidate, std::string_view original)
{
    const std::string edited = unicode::trimmed(candidate);
    // Structure instead of text: the model answered in the wrong shape.
    if (edited.empty() || edited.starts_with("{") || edited.starts_with("```")) {
        return false;
    }
    const std::size_t n = unicode::graphemeCount(edited);
    const std::size_t m = unicode::graphemeCount(original);
    if (n > std::max(2 * m, m + 80)) {
        return false;
    }
    if (m >= 80 && n < m / 3) {
        return false;
    }
    return preservesWords(edited, original);
}

bool preservesWords(std::string_view candidateText, std::string_view originalText)
{
    static const Regex controlDiscussed(TextPatterns::controlDiscussed);
    static const Regex quotedAloud(R"((?i)\bquote\b.*\bend quote\b)");
    static const Regex quoteWords(R"((?i)\b(?:end quote|quote)\b)");
    static const Regex laidOutAsList(R"((?m)^\s*(?:[-•]|[0-9]+\.)\s+)");
    static const Regex revision(TextPatterns::revision);
    static const Regex resentTo(R"((?i)actually\s+send it to\b)");
    static const Regex resentToWords(R"((?i)\bactually\s+send it to\b)");

    const unicode::detail::WellFormedUtf8 candidateForm(candidateText);
    const unicode::detail::WellFormedUtf8 originalForm(originalText);
    const std::string_view candidate = candidateForm.view();
    const std::string_view original = originalForm.view();

    const std::string formattedOriginal = DictationFormatting::apply(original);
    std::string expected = formattedOriginal;

    // Spoken corrections: "Sunday no sorry Saturday" abandons "Sunday" for "Saturday".
    Words abandoned;
    Words replacements;
    Words cues;
    bool mentionsResending = false;  // the expected text has "send it to"
    bool resent = false;             // ... after "actually"
    {
        const TextPatterns::FoldedText foldedOriginal(original);
        std::optional<TextPatterns::FoldedText> foldedOfExpected;
        const auto foldedExpected = [&]() -> const TextPatterns::FoldedText& {
            if (expected == original) {
                return foldedOriginal;
            }
            if (!foldedOfExpected) {
                foldedOfExpected.emplace(expected);
            }
            return *foldedOfExpected;
        };

        // Spoken controls that the candidate carried out are not words it dropped, unless
        // the speaker was talking about them.
        if (!matchesSomewhere(controlDiscussed, original,
                              TextPatterns::controlDiscussedWindows(original, foldedOriginal))) {
            for (const SpokenControl& control : spokenControls) {
                if (candidate.find(control.mark) == std::string_view::npos
                    || !foldedExpected().contains(control.words)) {
                    continue;
                }
                expected = Regex("(?i)\\b" + std::string(control.words) + "\\b").replaceAll(expected, " ");
                foldedOfExpected.reset();
            }
            if (foldedOriginal.contains("end quote") && hasQuotedSpan(candidate) && quotedAloud.matchesIn(original)) {
                expected = quoteWords.replaceAll(expected, " ");
                foldedOfExpected.reset();
            }
        }

        for (const unicode::Match& match :
             revision.allMatchesWithin(expected, TextPatterns::revisionWindows(expected, foldedExpected()))) {
            if (!match.group(1) || !match.group(2) || !match.group(3)) {
                continue;
            }
            const std::vector<std::string> abandonedWords = tokens(match.group(1)->text);
            if (std::ranges::any_of(abandonedWords, [](const std::string& w) { return isOneOf(w, protectedWords); })) {
                continue;
            }
            abandoned.insert(abandonedWords.begin(), abandonedWords.end());
            for (std::string& word : tokens(match.group(3)->text)) {
                replacements.insert(std::move(word));
            }
            for (std::string& word : tokens(match.group(2)->text)) {
                cues.insert(std::move(word));
            }
        }
        mentionsResending = foldedExpected().contains("send it to");
        resent = mentionsResending && !abandoned.empty() && resentTo.matchesIn(expected);
    }

    const std::string formattedCandidate = DictationFormatting::apply(candidate);
    const std::string normalizedExpected = normalized(expected);
    const std::string normalizedCandidate = normalized(formattedCandidate);
    const std::vector<std::string_view> expectedTokens = splitTokens(normalizedExpected);
    const std::vector<std::string_view> candidateTokens = splitTokens(normalizedCandidate);
    WordViews originalContent = contentSet(expectedTokens);
    const WordViews candidateContent = contentSet(candidateTokens);

    // Nothing added. (Fillers and function words are no content, so the content of the
    // expected text stands for all its tokens.)
    for (const std::string_view word : candidateContent) {
        if (!originalContent.contains(word)) {
            return false;
        }
    }

    // Connectors between list items may go when the candidate lays the list out.
    if (originalContent.contains("and") && TextPatterns::mayHaveLineMarker(candidate)
        && laidOutAsList.matchesIn(candidate)
        && CleanupPrompt::profile(original, formattedOriginal) == CleanupPrompt::Profile::list) {
        originalContent.erase("and");
    }

    if (!abandoned.empty()) {
        // Only content words can be asked for: a replacement such as "the" is never counted.
        for (const std::string& word : replacements) {
            if (!abandoned.contains(word) && isContent(word) && !candidateContent.contains(word)) {
                return false;
            }
        }
        const bool cuesKept = std::ranges::all_of(cues, [&](const std::string& w) { return candidateContent.contains(w); });
        if (!cuesKept) {
            for (const std::string& word : abandoned) {
                if (candidateContent.contains(word)) {
                    return false;
                }
            }
        }
        for (const std::string& word : abandoned) {
            originalContent.erase(word);
        }
        for (const std::string& word : cues) {
            originalContent.erase(word);
        }
        if (resent) {
            originalContent.erase("it");
        }
    }

    // Nothing dropped.
    for (const std::string_view word : originalContent) {
        if (!candidateContent.contains(word)) {
            return false;
        }
    }

    // The same content words in the same order, forgiving removed stutters.
    const auto kept = [&](std::string_view token) { return originalContent.contains(token); };
    std::string normalizedWithoutResend;
    if (!candidateContent.contains("actually") && mentionsResending) {
        const std::string removed = resentToWords.replaceAll(expected, "");
        if (removed != expected) {
            normalizedWithoutResend = normalized(removed);
        }
    }
    const std::vector<std::string_view> expectedOrder =
        normalizedWithoutResend.empty() ? collapsed(expectedTokens, kept)
                                        : collapsed(splitTokens(normalizedWithoutResend), kept);
    if (expectedOrder != collapsed(candidateTokens, kept)) {
        return false;
    }

    // The same numbers and currency signs in the same order.
    return literals(normalizedExpected, abandoned) == literals(normalizedCandidate, abandoned);
}

std::string normalized(std::string_view text)
{
    std::string out;
    {
        const std::string lowered = unicode::lowercased(text);
        constexpr std::string_view typographic = "\u2019";
        out.reserve(lowered.size());
        std::size_t from = 0;
        for (std::size_t at = lowered.find(typographic); at != std::string::npos;
             from = at + typographic.size(), at = lowered.find(typographic, from)) {
            out.append(lowered, from, at - from);
            out += '\'';
        }
        out.append(lowered, from);
    }
    static const std::vector<Regex> contractedPatterns = [] {
        std::vector<Regex> patterns;
        for (const Contraction& contraction : contractions) {
            patterns.emplace_back("\\b" + Regex::escape(contraction.contracted) + "\\b");
        }
        return patterns;
    }();
    static const std::vector<std::string_view> contractedWords = [] {
        std::vector<std::string_view> words;
        for (const Contraction& contraction : contractions) {
            words.push_back(contraction.contracted);
        }
        return words;
    }();
    // Each expansion applies to the text the ones before it left.
    std::vector<std::vector<unicode::Span>> windows = TextPatterns::wordWindows(out, contractedWords);
    for (std::size_t i = 0; i < contractions.size(); ++i) {
        const std::vector<unicode::Match> matches = contractedPatterns[i].allMatchesWithin(out, windows[i]);
        for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
            out.replace(match->whole().utf8.start, match->whole().utf8.length, contractions[i].expanded);
        }
        // Expansions hold no apostrophe and touch no letter, so they make no new occurrence;
        // only the places of the later ones move.
        const bool laterOnes = std::any_of(windows.begin() + static_cast<std::ptrdiff_t>(i) + 1, windows.end(),
                                           [](const auto& list) { return !list.empty(); });
        if (!matches.empty() && laterOnes) {
            windows = TextPatterns::wordWindows(out, contractedWords);
        }
    }
    if (TextPatterns::mayHaveLineMarker(out)) {
        static const Regex lineMarker(TextPatterns::lineMarker);
        out = lineMarker.replaceAll(out, "");
    }
    return out;
}

std::vector<std::string> tokens(std::string_view text)
{
    const std::string normalizedText = normalized(text);
    const std::vector<std::string_view> views = splitTokens(normalizedText);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string> removingAdjacentRepetition(const std::vector<std::string>& tokens)
{
    const std::vector<std::string_view> kept = collapsed(tokens, [](const std::string&) { return true; });
    return std::vector<std::string>(kept.begin(), kept.end());
}

}  // namespace ovrin::CleanupPolicy
