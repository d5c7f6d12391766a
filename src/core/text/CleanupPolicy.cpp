#include "core/text/CleanupPolicy.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <unicode/utf8.h>

#include "core/text/CleanupPrompt.h"
#include "core/text/DictationFormatting.h"
#include "core/text/Regex.h"
#include "core/text/Segmentation.h"
#include "core/text/SpokenCorrections.h"
#include "core/text/SpokenWords.h"
#include "core/text/TextPatterns.h"
#include "core/text/Unicode.h"
#include "core/text/Utf16Text.h"

namespace ovrin::CleanupPolicy {

namespace {

using namespace std::chrono_literals;
using unicode::Regex;
// Sets of words owned elsewhere (the token lists of one check), and small sets that own theirs.
using WordViews = std::unordered_set<std::string_view>;
using Words = SpokenCorrections::Words;
using SpokenCorrections::Corrections;
using SpokenCorrections::Restatement;

template <std::size_t N>
bool isOneOf(std::string_view token, const std::array<std::string_view, N>& words) {
    return std::ranges::find(words, token) != words.end();
}

constexpr std::array<std::string_view, 8> functionWords = {"a", "an", "the", "is", "are", "am", "was", "were"};
// The connector between the items of a spoken list.
constexpr std::string_view listConnector = "and";

bool isNegation(std::string_view token) { return token == "not" || token == "never" || token == "no"; }

bool isContent(std::string_view token) { return !SpokenWords::isFiller(token) && !isOneOf(token, functionWords); }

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

template <typename Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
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

std::size_t whitespaceSeparatedWords(std::string_view text) {
    std::size_t words = 0;
    bool inWord = false;
    forEachCodePoint(text, [&](char32_t c, std::size_t, std::size_t) {
        const bool space = unicode::isWhiteSpace(c);
        words += !space && !inWord ? 1 : 0;
        inWord = !space;
    });
    return words;
}

bool continuesToken(char32_t c) { return unicode::isMark(c) || c == 0x200D; }

// The tokens as views into the normalized text, which must outlive them.
std::vector<std::string_view> splitTokens(std::string_view normalizedText) {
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
        const bool part = c < 0x80
            ? (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\''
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

bool hasNumber(std::string_view token) {
    if (std::ranges::all_of(token, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::ranges::any_of(token, [](char c) { return c >= '0' && c <= '9'; });
    }
    bool found = false;
    forEachCodePoint(token, [&](char32_t c, std::size_t, std::size_t) { found = found || unicode::isNumber(c); });
    return found;
}

// Numbers (with sign, separators and percent sign) and currency signs, in order.
std::vector<std::string> literals(std::string_view normalizedText, const Words& excluded) {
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

WordViews contentSet(const std::vector<std::string_view>& tokens) {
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
std::vector<std::string_view> collapsed(const std::vector<Token>& tokens, Keep keep) {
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

bool startsWithUppercaseLetter(std::string_view text) {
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
bool endsWithSentenceMark(std::string_view text) {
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

bool matchesSomewhere(const Regex& pattern, std::string_view text, const std::vector<unicode::Span>& windows) {
    return !pattern.allMatchesWithin(text, windows).empty();
}

// The steps of preservesWords, in the order it takes them.

// The text in Unicode canonical form (NFC), in which canonically equivalent spellings, such as
// a precomposed "é" and "e" with a combining acute, are the same bytes. ASCII text is already.
class CanonicalText {
public:
    explicit CanonicalText(std::string_view text) {
        if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            view_ = text;
        } else {
            form_ = unicode::nfc(text);
            view_ = form_;
        }
    }
    CanonicalText(const CanonicalText&) = delete;
    CanonicalText& operator=(const CanonicalText&) = delete;

    std::string_view view() const noexcept { return view_; }

private:
    std::string form_;
    std::string_view view_;
};

// A text that the steps rewrite, with its case folding worked out when first asked for and
// again only after a rewrite. It starts as a copy of a text whose folding is known, which it
// borrows while it is still the same.
class RewrittenText {
public:
    RewrittenText(std::string text, std::string_view known, const TextPatterns::FoldedText& knownFolded)
        : text_(std::move(text)), knownFolded_(text_ == known ? &knownFolded : nullptr) {}

    const std::string& text() const noexcept { return text_; }

    const TextPatterns::FoldedText& folded() {
        if (knownFolded_ != nullptr) {
            return *knownFolded_;
        }
        if (!folded_) {
            folded_.emplace(text_);
        }
        return *folded_;
    }

    void replaceAll(const Regex& pattern, std::string_view replacement) {
        text_ = pattern.replaceAll(text_, replacement);
        knownFolded_ = nullptr;
        folded_.reset();
    }

private:
    std::string text_;
    const TextPatterns::FoldedText* knownFolded_;
    std::optional<TextPatterns::FoldedText> folded_;
};

// Whether the speaker talks about spoken marks ("type the word comma") instead of giving them.
bool talksAboutSpokenMarks(std::string_view original, const TextPatterns::FoldedText& foldedOriginal) {
    static const Regex controlDiscussed(TextPatterns::controlDiscussed());
    return matchesSomewhere(controlDiscussed, original,
                            TextPatterns::controlDiscussedWindows(original, foldedOriginal));
}

// A row of the spoken-word table with the pattern that finds its words.
struct SpokenControl {
    const SpokenWords::SpokenWord* row;
    Regex words;
};

std::vector<SpokenControl> controlsOf(SpokenWords::Role role) {
    std::vector<SpokenControl> controls;
    for (const SpokenWords::SpokenWord& row : SpokenWords::table) {
        if (row.role == role) {
            controls.push_back({&row, Regex("(?i)\\b" + std::string(row.words) + "\\b")});
        }
    }
    return controls;
}

// Spoken marks whose mark the candidate holds were carried out, not dropped: they leave the
// expected text.
void removeCarriedOutMarks(RewrittenText& expected, std::string_view candidate) {
    static const std::vector<SpokenControl> marks = controlsOf(SpokenWords::Role::mark);
    for (const SpokenControl& control : marks) {
        if (candidate.find(control.row->mark) != std::string_view::npos &&
            expected.folded().contains(control.row->words)) {
            expected.replaceAll(control.words, " ");
        }
    }
}

// An opening quotation mark, some text on one line, a closing one.
bool hasQuotedSpan(std::string_view text) {
    static const Regex quoted(R"(["“‘'][^"”’'\n]+["”’'])");
    return quoted.matchesIn(text);
}

// A quotation spoken aloud ("quote hello end quote") that the candidate set in quotation marks
// was carried out: its opening and closing words leave the expected text.
void removeCarriedOutQuotations(RewrittenText& expected, std::string_view original,
                                const TextPatterns::FoldedText& foldedOriginal, std::string_view candidate) {
    struct Quotation {
        std::string_view closing;
        Regex spokenAloud;  // the opening words, later the closing ones
        Regex words;        // either
    };
    static const std::vector<Quotation> quotations = [] {
        std::vector<Quotation> out;
        for (const SpokenWords::SpokenWord& row : SpokenWords::table) {
            if (row.role == SpokenWords::Role::quotation) {
                const std::string opening(row.words);
                const std::string closing(row.closing);
                out.push_back({row.closing, Regex("(?i)\\b" + opening + "\\b.*\\b" + closing + "\\b"),
                               Regex("(?i)\\b(?:" + closing + "|" + opening + ")\\b")});
            }
        }
        return out;
    }();
    for (const Quotation& quotation : quotations) {
        if (foldedOriginal.contains(quotation.closing) && hasQuotedSpan(candidate) &&
            quotation.spokenAloud.matchesIn(original)) {
            expected.replaceAll(quotation.words, " ");
        }
    }
}

// A text's words as the check compares them: the normalized text, its tokens (views into it)
// and the set of its content words.
struct WordsOf {
    explicit WordsOf(std::string_view text)
        : normalized(CleanupPolicy::normalized(text)), tokens(splitTokens(normalized)), content(contentSet(tokens)) {}
    WordsOf(const WordsOf&) = delete;
    WordsOf& operator=(const WordsOf&) = delete;

    const std::string normalized;
    const std::vector<std::string_view> tokens;
    WordViews content;  // the expected text's becomes the words the candidate must keep
};

// Nothing added. (Fillers and function words are no content, so the expected text's content
// stands for all its tokens.)
bool addsNoWord(const WordsOf& candidate, const WordsOf& expected) {
    return std::ranges::all_of(candidate.content,
                               [&](std::string_view word) { return expected.content.contains(word); });
}

// Connectors between list items may go when the candidate lays out the original's list.
bool listConnectorsMayGo(const WordsOf& expected, std::string_view original, std::string_view formattedOriginal,
                         std::string_view candidate) {
    static const Regex laidOutAsList(R"((?m)^\s*(?:[-•]|[0-9]+\.)\s+)");
    return expected.content.contains(listConnector) && TextPatterns::mayHaveLineMarker(candidate) &&
        laidOutAsList.matchesIn(candidate) &&
        CleanupPrompt::profile(original, formattedOriginal) == CleanupPrompt::Profile::list;
}

// The expected text's content words less those the candidate may leave out: what a correction
// took back, its cues and pronouns, and list connectors when the list is laid out.
WordViews requiredWords(WordViews content, const Corrections& corrections, bool listConnectorsMayGo) {
    for (const Words* words : {&corrections.abandoned, &corrections.cues, &corrections.standIns}) {
        for (const std::string& word : *words) {
            content.erase(word);
        }
    }
    if (listConnectorsMayGo) {
        content.erase(listConnector);
    }
    return content;
}

// Every replacement of a correction is there. Only content words can be asked for: a
// replacement such as "the" is never counted.
bool keepsEveryReplacement(const Corrections& corrections, const WordsOf& candidate) {
    return std::ranges::all_of(corrections.replacements, [&](const std::string& word) {
        return corrections.abandoned.contains(word) || !isContent(word) || candidate.content.contains(word);
    });
}

// A candidate that dropped the correction chatter dropped what it took back too.
bool dropsAbandonedWordsWithTheirCues(const Corrections& corrections, const WordsOf& candidate) {
    if (std::ranges::all_of(corrections.cues, [&](const std::string& w) { return candidate.content.contains(w); })) {
        return true;
    }
    return std::ranges::none_of(corrections.abandoned,
                                [&](const std::string& w) { return candidate.content.contains(w); });
}

// Nothing dropped.
bool dropsNoWord(const WordViews& required, const WordsOf& candidate) {
    return std::ranges::all_of(required, [&](std::string_view word) { return candidate.content.contains(word); });
}

// The expected tokens without the restarts whose cue the candidate left out.
std::vector<std::string_view> withoutDroppedRestarts(const std::vector<std::string_view>& expected,
                                                     const std::vector<const Restatement*>& dropped) {
    std::vector<char> gone(expected.size(), 0);
    for (const Restatement* restart : dropped) {
        std::fill(gone.begin() + static_cast<std::ptrdiff_t>(restart->from),
                  gone.begin() + static_cast<std::ptrdiff_t>(restart->to), 1);
    }
    std::vector<std::string_view> kept;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (gone[i] == 0) {
            kept.push_back(expected[i]);
        }
    }
    return kept;
}

// The same required words in the same order, forgiving removed stutters.
bool keepsWordOrder(const WordViews& required, const WordsOf& expected, const Corrections& corrections,
                    const WordsOf& candidate) {
    const auto kept = [&](std::string_view token) { return required.contains(token); };
    const std::vector<std::string_view> candidateOrder = collapsed(candidate.tokens, kept);
    std::vector<const Restatement*> dropped;
    for (const Restatement& restart : corrections.restatements) {
        if (!std::ranges::all_of(restart.cue, [&](const std::string& w) { return candidate.content.contains(w); })) {
            dropped.push_back(&restart);
        }
    }
    if (dropped.empty()) {
        return collapsed(expected.tokens, kept) == candidateOrder;
    }
    return collapsed(withoutDroppedRestarts(expected.tokens, dropped), kept) == candidateOrder;
}

// The same numbers and currency signs in the same order, but for numbers taken back.
bool keepsNumbersAndCurrencySigns(const WordsOf& expected, const WordsOf& candidate, const Words& abandoned) {
    return literals(expected.normalized, abandoned) == literals(candidate.normalized, abandoned);
}

}  // namespace

const std::string& instructions() { return CleanupPrompt::instructions(CleanupPrompt::Profile::prose); }

std::chrono::seconds completionBudget(std::string_view transcript) {
    static const Regex editingControl(TextPatterns::editingControl());
    const std::size_t words = whitespaceSeparatedWords(transcript);
    const std::chrono::seconds tier = words < 26 ? 1s : words <= 75 ? 2s : words <= 150 ? 3s : 5s;
    if (tier >= 2s) {
        return tier;
    }
    // Spoken controls and corrections take the model longer than their length suggests.
    const unicode::detail::WellFormedUtf8 text(transcript);
    const TextPatterns::FoldedText folded(text.view());
    if (matchesSomewhere(editingControl, text.view(), TextPatterns::editingControlWindows(folded)) ||
        CleanupPrompt::profile(text.view()) != CleanupPrompt::Profile::prose) {
        return 2s;
    }
    return tier;
}

std::optional<CleanupResult> fastResult(std::string_view transcript, const std::vector<std::string>& vocabulary) {
    static const Regex needsEditing(TextPatterns::fillerOrRepetition());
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

bool accept(std::string_view candidate, std::string_view original) {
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

bool preservesWords(std::string_view candidateText, std::string_view originalText) {
    const CanonicalText candidate(candidateText);
    const CanonicalText original(originalText);
    const std::string formattedOriginal = DictationFormatting::apply(original.view());
    const TextPatterns::FoldedText foldedOriginal(original.view());

    RewrittenText expected(formattedOriginal, original.view(), foldedOriginal);
    if (!talksAboutSpokenMarks(original.view(), foldedOriginal)) {
        removeCarriedOutMarks(expected, candidate.view());
        removeCarriedOutQuotations(expected, original.view(), foldedOriginal, candidate.view());
    }
    WordsOf expectedWords(expected.text());
    const WordsOf candidateWords(DictationFormatting::apply(candidate.view()));
    if (!addsNoWord(candidateWords, expectedWords)) {
        return false;
    }

    const Corrections corrections = SpokenCorrections::findIn(expected.text(), expected.folded(), expectedWords.tokens);
    const bool listLaidOut = listConnectorsMayGo(expectedWords, original.view(), formattedOriginal, candidate.view());
    const WordViews required = requiredWords(std::move(expectedWords.content), corrections, listLaidOut);
    return keepsEveryReplacement(corrections, candidateWords) &&
        dropsAbandonedWordsWithTheirCues(corrections, candidateWords) && dropsNoWord(required, candidateWords) &&
        keepsWordOrder(required, expectedWords, corrections, candidateWords) &&
        keepsNumbersAndCurrencySigns(expectedWords, candidateWords, corrections.abandoned);
}

std::string normalized(std::string_view text) {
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

std::vector<std::string> tokens(std::string_view text) {
    const std::string normalizedText = normalized(text);
    const std::vector<std::string_view> views = splitTokens(normalizedText);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string> removingAdjacentRepetition(const std::vector<std::string>& tokens) {
    const std::vector<std::string_view> kept = collapsed(tokens, [](const std::string&) { return true; });
    return std::vector<std::string>(kept.begin(), kept.end());
}

}  // namespace ovrin::CleanupPolicy
