#include "core/text/TextPatterns.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "core/text/SpokenWords.h"

namespace ovrin::TextPatterns {

namespace {

// glibc's memmem is several times faster than std::string_view::find at scanning a long text
// for a word, which the scans do for dozens of words per text.
std::size_t findWord(std::string_view text, std::string_view word, std::size_t from) noexcept {
    if (from > text.size() || word.empty()) {
        return word.empty() && from <= text.size() ? from : std::string_view::npos;
    }
    const void* found = memmem(text.data() + from, text.size() - from, word.data(), word.size());
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

const uint8_t* bytes(std::string_view text) noexcept { return reinterpret_cast<const uint8_t*>(text.data()); }

int32_t length(std::string_view text) noexcept { return static_cast<int32_t>(text.size()); }

bool isAsciiWordByte(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isAsciiAlnum(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAsciiLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isContinuationByte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether \b may hold just before a folded occurrence at `at` whose first character is a word
// character: not when an ASCII word character touches it.
bool mayStartWord(const std::string& folded, std::size_t at) noexcept {
    return at == 0 || !isAsciiWordByte(folded[at - 1]);
}

// Code point walks over well-formed text, clamped to its ends.
std::size_t forward(std::string_view text, std::size_t at, std::size_t count) {
    int32_t i = static_cast<int32_t>(at);
    const int32_t n = length(text);
    for (; count > 0 && i < n; --count) {
        U8_FWD_1(bytes(text), i, n);
    }
    return static_cast<std::size_t>(i);
}

std::size_t backward(std::string_view text, std::size_t at, std::size_t count) {
    int32_t i = static_cast<int32_t>(at);
    for (; count > 0 && i > 0; --count) {
        U8_BACK_1(bytes(text), 0, i);
    }
    return static_cast<std::size_t>(i);
}

UChar32 at(std::string_view text, std::size_t offset) {
    int32_t i = static_cast<int32_t>(offset);
    UChar32 c;
    U8_NEXT(bytes(text), i, length(text), c);
    return c;
}

std::size_t skipBackWhile(std::string_view text, std::size_t from, bool (*keep)(UChar32)) {
    while (from > 0) {
        int32_t i = static_cast<int32_t>(from);
        UChar32 c;
        U8_PREV(bytes(text), 0, i, c);
        if (!keep(c)) {
            break;
        }
        from = static_cast<std::size_t>(i);
    }
    return from;
}

std::size_t skipForwardWhile(std::string_view text, std::size_t from, bool (*keep)(UChar32)) {
    const int32_t n = length(text);
    while (from < text.size()) {
        int32_t i = static_cast<int32_t>(from);
        UChar32 c;
        U8_NEXT(bytes(text), i, n, c);
        if (!keep(c)) {
            break;
        }
        from = static_cast<std::size_t>(i);
    }
    return from;
}

bool isWhiteSpace(UChar32 c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return u_isUWhiteSpace(c);
}

bool isCommaOrSpace(UChar32 c) { return c == ',' || c == ' '; }

bool isCommaOrWhiteSpace(UChar32 c) { return c == ',' || isWhiteSpace(c); }

bool isWordOfRevision(UChar32 c) { return !isCommaOrWhiteSpace(c); }

template <std::size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A fixed list of short ASCII words that turns most other words away by their first letter
// and length before comparing: the scans look up every word of a long text.
template <std::size_t N>
class WordList {
public:
    constexpr explicit WordList(const std::array<std::string_view, N>& words) : words_(words) {
        for (const std::string_view word : words) {
            const auto first = static_cast<unsigned char>(word.front());
            firsts_[first / 64] |= uint64_t{1} << (first % 64);
            lengths_ |= uint64_t{1} << word.size();
        }
    }

    bool contains(std::string_view word) const {
        if (word.empty() || word.size() >= 64 || (lengths_ & (uint64_t{1} << word.size())) == 0) {
            return false;
        }
        const auto first = static_cast<unsigned char>(word.front());
        return (firsts_[first / 64] & (uint64_t{1} << (first % 64))) != 0 && isOneOf(word, words_);
    }

private:
    std::array<std::string_view, N> words_;
    std::array<uint64_t, 4> firsts_{};
    uint64_t lengths_ = 0;
};

void appendOccurrences(std::vector<Span>& windows, const FoldedText& folded, std::string_view literal, bool wordStart) {
    const std::string& text = folded.text();
    for (std::size_t found = findWord(text, literal, 0); found != std::string::npos;
         found = findWord(text, literal, found + 1)) {
        if (!wordStart || mayStartWord(text, found)) {
            windows.push_back(folded.original(found, found + literal.size()));
        }
    }
}

std::size_t wordCount(std::string_view phrase) { return static_cast<std::size_t>(std::ranges::count(phrase, ' ')) + 1; }

// Where the earlier parts of a cue end just before a later part at `later` in the folded text:
// each part follows the one before it after commas or spaces. The folded start of the first
// part, or npos when the parts are not there.
std::size_t startOfEarlierParts(const std::string& folded, std::size_t later,
                                const std::vector<std::string_view>& parts) {
    std::size_t start = later;
    for (auto part = parts.rbegin() + 1; part != parts.rend(); ++part) {
        std::size_t gap = start;
        while (gap > 0 && (folded[gap - 1] == ',' || folded[gap - 1] == ' ')) {
            --gap;
        }
        if (gap == start || gap < part->size() || folded.compare(gap - part->size(), part->size(), *part) != 0) {
            return std::string::npos;
        }
        start = gap - part->size();
    }
    return start;
}

// Every occurrence of a cue as the patterns spell it: its parts with commas or spaces between.
void appendCueOccurrences(std::vector<Span>& windows, const FoldedText& folded, std::string_view cue) {
    const std::vector<std::string_view> parts = SpokenWords::parts(cue);
    const std::string& f = folded.text();
    const std::string_view last = parts.back();
    for (std::size_t found = findWord(f, last, 0); found != std::string::npos; found = findWord(f, last, found + 1)) {
        const std::size_t start = startOfEarlierParts(f, found, parts);
        if (start != std::string::npos && mayStartWord(f, start)) {
            const std::size_t from = folded.original(start, start + 1).start;
            windows.push_back(Span{from, folded.original(found, found + last.size()).end() - from});
        }
    }
}

// The words as the alternatives of a pattern's group, in the table's order. Between the parts
// of a cue commas or spaces may come: "no, sorry" is no[, ]+sorry.
std::string alternatives(const std::vector<std::string_view>& words) {
    std::string out;
    for (const std::string_view word : words) {
        out += out.empty() ? "" : "|";
        const std::vector<std::string_view> parts = SpokenWords::parts(word);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            out += p == 0 ? "" : "[, ]+";
            out += parts[p];
        }
    }
    return out;
}

// Whole lower-case ASCII words and phrases of them, as lower-cased text holds them between \b
// and \b: starting where a run of ASCII word characters starts and ending where one ends. A
// run is compared only with the phrases that begin with its letter and a word of its length.
class PhraseList {
public:
    explicit PhraseList(const std::vector<std::string_view>& phrases) {
        for (const std::string_view phrase : phrases) {
            byFirstLetter_[static_cast<std::size_t>(phrase.front() - 'a')].push_back(
                Phrase{phrase, std::min(phrase.find(' '), phrase.size())});
        }
    }

    // The phrases that begin with the run [start, end) of ASCII word characters, as windows.
    void appendAt(std::string_view text, std::size_t start, std::size_t end, std::vector<Span>& windows) const {
        if (text[start] < 'a' || text[start] > 'z') {
            return;
        }
        for (const Phrase& phrase : byFirstLetter_[static_cast<std::size_t>(text[start] - 'a')]) {
            const std::size_t phraseEnd = start + phrase.text.size();
            if (phrase.firstWordLength == end - start && text.compare(start, phrase.text.size(), phrase.text) == 0 &&
                (phraseEnd == text.size() || !isAsciiWordByte(text[phraseEnd]))) {
                windows.push_back(Span{start, phrase.text.size()});
            }
        }
    }

private:
    struct Phrase {
        std::string_view text;
        std::size_t firstWordLength;
    };
    std::array<std::vector<Phrase>, 26> byFirstLetter_;
};

}  // namespace

const std::string& fillerOrRepetition() {
    static const std::string pattern = R"(\b()" + alternatives(SpokenWords::needingEditing()) +
        R"()\b|\b([\p{L}\p{M}']+(?:\s+[\p{L}\p{M}']+){0,3})\s+\2\b)";
    return pattern;
}

const std::string& correctionCue() {
    static const std::string pattern = R"((?i)\b()" + alternatives(SpokenWords::cuesTellingCorrection()) + R"()\b)";
    return pattern;
}

const std::string& editingControl() {
    using enum SpokenWords::Role;
    static const std::string pattern =
        R"((?i)\b()" + alternatives(SpokenWords::wordsOf({mark, quotation, editing})) + R"()\b)";
    return pattern;
}

const std::string& controlDiscussed() {
    static const std::string pattern = R"((?i)\b()" +
        alternatives({SpokenWords::mentioning.begin(), SpokenWords::mentioning.end()}) + R"()\s+()" +
        alternatives(SpokenWords::wordsOf({SpokenWords::Role::mark})) + R"()\b)";
    return pattern;
}

const std::string& revision() {
    static const std::string word = std::string(wordCharacter) + "+";
    static const std::string pattern =
        R"((?i)(?=\b()" + word + ")[, ]+(" + alternatives(SpokenWords::revisingCues()) + ")[, ]+(" + word + "))";
    return pattern;
}

FoldedText::FoldedText(std::string_view text) {
    folded_.reserve(text.size());
    const int32_t n = length(text);
    int32_t i = 0;
    while (i < n) {
        const uint8_t byte = bytes(text)[i];
        if (byte < 0x80) {
            folded_ += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++i;
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes(text), i, n, c);
        if (c < 0) {
            c = 0xFFFD;
        }
        UChar source[2];
        int32_t sourceLength = 0;
        U16_APPEND_UNSAFE(source, sourceLength, c);
        UChar foldedUnits[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t foldedLength = u_strFoldCase(foldedUnits, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &status);
        const UChar* units = U_SUCCESS(status) ? foldedUnits : source;
        const int32_t unitCount = U_SUCCESS(status) ? foldedLength : sourceLength;
        const std::size_t foldedStart = folded_.size();
        for (int32_t u = 0; u < unitCount;) {
            UChar32 d;
            U16_NEXT(units, u, unitCount, d);
            char encoded[4];
            int32_t encodedLength = 0;
            U8_APPEND_UNSAFE(encoded, encodedLength, d);
            folded_.append(encoded, static_cast<std::size_t>(encodedLength));
        }
        const std::string_view produced = std::string_view(folded_).substr(foldedStart);
        if (produced != text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start))) {
            pieces_.push_back(Piece{static_cast<uint32_t>(foldedStart), static_cast<uint32_t>(produced.size()),
                                    static_cast<uint32_t>(start), static_cast<uint32_t>(i - start)});
        }
    }
}

const FoldedText::Piece* FoldedText::pieceAt(std::size_t offset, bool before) const {
    const auto after = before ? std::lower_bound(pieces_.begin(), pieces_.end(), offset,
                                                 [](const Piece& p, std::size_t o) { return p.folded < o; })
                              : std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                                 [](std::size_t o, const Piece& p) { return o < p.folded; });
    return after == pieces_.begin() ? nullptr : &*(after - 1);
}

Span FoldedText::original(std::size_t start, std::size_t end) const {
    start = std::min(start, folded_.size());
    end = std::clamp(end, start, folded_.size());
    // Past a piece the two texts run byte for byte again; inside one, a range widens to the
    // whole code point ("ﬃ" folds to "ffi").
    std::size_t from = start;
    if (const Piece* p = pieceAt(start, false)) {
        from = start < p->folded + p->foldedLength
            ? p->original
            : p->original + p->originalLength + (start - p->folded - p->foldedLength);
    }
    std::size_t to = end;
    if (const Piece* p = pieceAt(end, true)) {
        to = end < p->folded + p->foldedLength ? p->original + p->originalLength
                                               : p->original + p->originalLength + (end - p->folded - p->foldedLength);
    }
    return Span{from, std::max(to, from) - from};
}

std::vector<Span> FoldedText::occurrences(std::string_view foldedLiteral) const {
    std::vector<Span> found;
    if (!foldedLiteral.empty()) {
        appendOccurrences(found, *this, foldedLiteral, false);
    }
    return found;
}

bool FoldedText::contains(std::string_view foldedLiteral) const {
    return findWord(folded_, foldedLiteral, 0) != std::string_view::npos;
}

std::string caseFolded(std::string_view text) { return FoldedText(text).text(); }

std::vector<Span> merged(std::vector<Span> windows) {
    std::erase_if(windows, [](const Span& w) { return w.length == 0; });
    std::sort(windows.begin(), windows.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> out;
    for (const Span& w : windows) {
        // Touching windows are joined too: a pattern that matches empty text could otherwise
        // report the position where they meet twice.
        if (!out.empty() && w.start <= out.back().end()) {
            out.back().length = std::max(out.back().end(), w.end()) - out.back().start;
        } else {
            out.push_back(w);
        }
    }
    return out;
}

// What may follow a marker's number word: ",", "." or ":" and white space; for an ordinal
// white space alone; for a cardinal, white space and a pronoun.
bool mayEndMarker(const std::string& folded, std::size_t end, bool ordinal) {
    if (end >= folded.size()) {
        return false;
    }
    const char next = folded[end];
    if (next == ',' || next == '.' || next == ':') {
        return end + 1 < folded.size() && isWhiteSpace(at(folded, end + 1));
    }
    const std::size_t after = skipForwardWhile(folded, end, isWhiteSpace);
    if (after == end) {
        return false;
    }
    if (ordinal) {
        return true;
    }
    static constexpr std::array<std::string_view, 7> pronouns = {"we", "i", "you", "they", "he", "she", "it"};
    return std::ranges::any_of(pronouns, [&](std::string_view pronoun) {
        return folded.compare(after, pronoun.size(), pronoun) == 0 &&
            (after + pronoun.size() >= folded.size() || !isAsciiWordByte(folded[after + pronoun.size()]));
    });
}

std::vector<Span> listMarkerWindows(std::string_view text, const FoldedText& folded) {
    static constexpr WordList cardinals(std::array<std::string_view, 20>{
        "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
        "1",   "2",   "3",     "4",    "5",    "6",   "7",     "8",     "9",    "10",
    });
    static constexpr WordList ordinals(std::array<std::string_view, 13>{
        "first",
        "firstly",
        "second",
        "secondly",
        "third",
        "thirdly",
        "fourth",
        "fifth",
        "sixth",
        "seventh",
        "eighth",
        "ninth",
        "tenth",
    });
    static constexpr std::array<std::string_view, 13> lead = {
        "and", "then", "so", "okay", "ok", "well", "next", "finally", "number", "item", "step", "point", "for",
    };
    // A marker's number word is bounded by characters that fold to neither ASCII letters nor
    // digits, so it is a whole run of those in the folded text; fillers before it are too.
    const std::string& f = folded.text();
    std::vector<Span> windows;
    std::size_t i = 0;
    while (i < f.size()) {
        if (!isAsciiAlnum(f[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < f.size() && isAsciiAlnum(f[end])) {
            ++end;
        }
        const std::string_view word(f.data() + i, end - i);
        const bool cardinal = cardinals.contains(word);
        if ((cardinal || ordinals.contains(word)) && mayEndMarker(f, end, !cardinal)) {
            std::size_t start = i;
            for (;;) {
                const std::size_t gap = skipBackWhile(f, start, isCommaOrWhiteSpace);
                std::size_t wordStart = gap;
                while (wordStart > 0 && isAsciiAlnum(f[wordStart - 1])) {
                    --wordStart;
                }
                if (gap == start || wordStart == gap ||
                    !isOneOf(std::string_view(f.data() + wordStart, gap - wordStart), lead)) {
                    break;
                }
                start = wordStart;
            }
            std::size_t stop = folded.original(i, end).end();
            const UChar32 next = stop < text.size() ? at(text, stop) : -1;
            if (next == ',' || next == '.' || next == ':') {
                ++stop;
            }
            stop = skipForwardWhile(text, stop, isWhiteSpace);
            const std::size_t from = folded.original(start, start + 1).start;
            windows.push_back(Span{from, stop - from});
        }
        i = end;
    }
    return merged(std::move(windows));
}

std::vector<Span> fillerOrRepetitionWindows(std::string_view lowered) {
    std::vector<Span> windows;

    // The spoken words, which stand as whole ASCII words.
    static const PhraseList spoken(SpokenWords::needingEditing());
    for (std::size_t i = 0; i < lowered.size();) {
        if (!isAsciiWordByte(lowered[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < lowered.size() && isAsciiWordByte(lowered[i])) {
            ++i;
        }
        spoken.appendAt(lowered, start, i, windows);
    }

    // Repetitions: runs of letters, marks and apostrophes, chained by nothing but white space. A
    // repetition of k words spans 2k runs of one chain; each is judged when its last run ends,
    // so only the last eight runs are kept.
    struct Run {
        std::size_t start;
        std::size_t end;
    };
    std::array<Run, 8> recent{};
    std::size_t runCount = 0;
    std::size_t chainLength = 0;
    const auto run = [&](std::size_t index) { return recent[index % recent.size()]; };
    const auto text = [&](const Run& r) { return lowered.substr(r.start, r.end - r.start); };
    // \b can fall inside a run only where an ASCII letter does not meet another.
    const auto mayBreak = [](std::string_view word, std::size_t offset) {
        if (offset == 0 || offset >= word.size()) {
            return true;
        }
        return !isContinuationByte(word[offset]) && !(isAsciiLetter(word[offset - 1]) && isAsciiLetter(word[offset]));
    };
    const auto prefixEndingAtBreak = [&](std::string_view word, std::string_view prefix) {
        return word.starts_with(prefix) && mayBreak(word, prefix.size());
    };
    const auto repeats = [&](std::size_t i, std::size_t k) {
        const std::string_view first = text(run(i));
        for (std::size_t s = 0; s < first.size(); ++s) {
            if (!mayBreak(first, s)) {
                continue;
            }
            const std::string_view suffix = first.substr(s);
            if (k == 1) {
                if (prefixEndingAtBreak(text(run(i + 1)), suffix)) {
                    return true;
                }
                continue;
            }
            bool same = text(run(i + k)) == suffix;
            for (std::size_t m = 1; same && m + 1 < k; ++m) {
                same = text(run(i + m)) == text(run(i + k + m));
            }
            if (same && prefixEndingAtBreak(text(run(i + 2 * k - 1)), text(run(i + k - 1)))) {
                return true;
            }
        }
        return false;
    };
    const auto finish = [&](Run r, bool chained) {
        recent[runCount % recent.size()] = r;
        ++runCount;
        chainLength = chained ? chainLength + 1 : 1;
        for (std::size_t k = 1; k <= 4 && 2 * k <= chainLength; ++k) {
            const std::size_t i = runCount - 2 * k;
            if (repeats(i, k)) {
                windows.push_back(Span{run(i).start, r.end - run(i).start});
            }
        }
    };
    {
        const int32_t n = length(lowered);
        int32_t i = 0;
        bool onlySpace = false;  // nothing but white space since the last run
        Run current{};
        bool inRun = false;
        bool currentChained = false;
        while (i < n) {
            const int32_t start = i;
            UChar32 c = bytes(lowered)[i];
            if (c < 0x80) {
                ++i;
            } else {
                U8_NEXT(bytes(lowered), i, n, c);
            }
            const bool letter = c < 0x80 ? isAsciiLetter(static_cast<char>(c))
                                         : c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
            if (c == '\'' || letter) {
                if (inRun) {
                    current.end = static_cast<std::size_t>(i);
                } else {
                    current = Run{static_cast<std::size_t>(start), static_cast<std::size_t>(i)};
                    currentChained = onlySpace;
                    inRun = true;
                }
                continue;
            }
            if (inRun) {
                finish(current, currentChained);
                inRun = false;
                onlySpace = true;
            }
            if (!isWhiteSpace(c)) {
                onlySpace = false;
            }
        }
        if (inRun) {
            finish(current, currentChained);
        }
    }
    return merged(std::move(windows));
}

std::vector<Span> listRequestWindows(std::string_view text, const FoldedText& folded) {
    struct Anchor {
        std::string_view words;
        std::size_t reach;  // characters after the anchor that a match may take
        bool noun;          // "things", "items" or "steps" must follow within the sentence
    };
    static constexpr std::array<Anchor, 16> anchors = {{
        {"shopping list", 0, false},
        {"packing list", 0, false},
        {"todo list", 0, false},
        {"to-do list", 0, false},
        {"task list", 0, false},
        {"here are", 66, true},
        {"we need", 66, true},
        {"things to ", 4, false},
        {"items to ", 4, false},
        {"tasks to ", 4, false},
        {"my tasks ", 7, false},
        {"my requirements ", 7, false},
        {"my options ", 7, false},
        {"our tasks ", 7, false},
        {"our requirements ", 7, false},
        {"our options ", 7, false},
    }};
    const std::string& f = folded.text();
    std::vector<Span> windows;
    for (const Anchor& anchor : anchors) {
        for (std::size_t found = findWord(f, anchor.words, 0); found != std::string::npos;
             found = findWord(f, anchor.words, found + 1)) {
            if (!mayStartWord(f, found)) {
                continue;
            }
            const std::size_t after = found + anchor.words.size();
            const Span span = folded.original(found, after);
            std::size_t end = forward(text, span.end(), anchor.reach);
            if (anchor.noun) {
                // Only ".", "!" and "?" fold to themselves, so the sentence ends at the same place.
                const std::size_t stop = std::min(f.find_first_of(".!?", after), f.size());
                const std::string_view sentence(f.data() + after, stop - after);
                if (sentence.find("things") == std::string_view::npos &&
                    sentence.find("items") == std::string_view::npos &&
                    sentence.find("steps") == std::string_view::npos) {
                    continue;
                }
                if (stop < f.size()) {
                    end = std::min(end, folded.original(stop, stop + 1).start);
                }
            }
            windows.push_back(Span{span.start, end - span.start});
        }
    }
    return merged(std::move(windows));
}

std::vector<Span> correctionCueWindows(const FoldedText& folded) {
    std::vector<Span> windows;
    for (const std::string_view cue : SpokenWords::cuesTellingCorrection()) {
        appendCueOccurrences(windows, folded, cue);
    }
    return merged(std::move(windows));
}

std::vector<Span> editingControlWindows(const FoldedText& folded) {
    using enum SpokenWords::Role;
    static const std::vector<std::string_view> controls = SpokenWords::wordsOf({mark, quotation, editing});
    std::vector<Span> windows;
    for (const std::string_view word : controls) {
        appendOccurrences(windows, folded, word, true);
    }
    return merged(std::move(windows));
}

std::vector<Span> controlDiscussedWindows(std::string_view text, const FoldedText& folded) {
    static const std::vector<std::string_view> marks = SpokenWords::wordsOf({SpokenWords::Role::mark});
    // Each mentioning word matches as many characters as it has letters: none holds a letter
    // pair that a single character folds to ("ss", "st", "ff"...).
    static constexpr std::size_t longestMention =
        std::ranges::max(SpokenWords::mentioning, {}, [](std::string_view word) { return word.size(); }).size();
    std::vector<Span> controls;
    for (const std::string_view word : marks) {
        appendOccurrences(controls, folded, word, false);
    }
    // Before the control: white space and a mentioning word.
    std::vector<Span> windows;
    for (const Span& c : controls) {
        const std::size_t gap = skipBackWhile(text, c.start, isWhiteSpace);
        if (gap == c.start) {
            continue;
        }
        const std::size_t from = backward(text, gap, longestMention);
        windows.push_back(Span{from, c.end() - from});
    }
    return merged(std::move(windows));
}

std::vector<Span> revisionWindows(std::string_view text, const FoldedText& folded) {
    // Every match sits at the start of the abandoned word, which comes before the cue with
    // commas or spaces between; a cue's later part follows its earlier words the same way
    // ("no, sorry"). So each occurrence of a cue's last part, walked back over the cue's
    // earlier words and one more, gives a window. The look-ahead reads past it by itself.
    struct Cue {
        std::string_view last;
        std::size_t wordsBefore;  // the abandoned word and the cue's words before `last`
    };
    static const std::vector<Cue> cues = [] {
        std::vector<Cue> out;
        for (const std::string_view cue : SpokenWords::revisingCues()) {
            const std::vector<std::string_view> parts = SpokenWords::parts(cue);
            std::size_t before = 1;
            for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
                before += wordCount(parts[p]);
            }
            out.push_back(Cue{parts.back(), before});
        }
        return out;
    }();
    const std::string& f = folded.text();
    std::vector<Span> windows;
    for (const Cue& cue : cues) {
        for (std::size_t found = findWord(f, cue.last, 0); found != std::string::npos;
             found = findWord(f, cue.last, found + 1)) {
            if (found == 0 || (f[found - 1] != ',' && f[found - 1] != ' ')) {
                continue;
            }
            std::size_t from = folded.original(found, found + 1).start;
            for (std::size_t word = 0; word < cue.wordsBefore; ++word) {
                from = skipBackWhile(text, from, isCommaOrSpace);
                from = skipBackWhile(text, from, isWordOfRevision);
            }
            windows.push_back(Span{from, folded.original(found, found + cue.last.size()).end() - from});
        }
    }
    return merged(std::move(windows));
}

bool mayHaveLineMarker(std::string_view text) {
    // All line breaks are white space, so a marker can only follow white space back to the
    // start of the text or to a line break.
    bool lineStart = true;
    const int32_t n = length(text);
    int32_t i = 0;
    while (i < n) {
        // Within a line only a line break matters.
        while (!lineStart && i < n && bytes(text)[i] < 0x80 && (bytes(text)[i] < 0x0A || bytes(text)[i] > 0x0D)) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        UChar32 c = bytes(text)[i];
        if (c < 0x80) {
            ++i;
        } else {
            U8_NEXT(bytes(text), i, n, c);
        }
        const bool lineBreak = (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (lineBreak) {
            lineStart = true;
        } else if (!isWhiteSpace(c)) {
            if (lineStart && ((c >= '0' && c <= '9') || c == '-' || c == '*' || c == 0x2022)) {
                return true;
            }
            lineStart = false;
        }
    }
    return false;
}

std::vector<Span> numberLiteralWindows(std::string_view text) {
    // A number lies within a run of digits and separators, with its sign just before the run
    // and white space and "%" just after it.
    const auto isSeparator = [](UChar32 c) { return c == '.' || c == ',' || c == ':' || c == '/'; };
    std::vector<Span> windows;
    const int32_t n = length(text);
    int32_t i = 0;
    std::size_t runStart = 0;
    bool inRun = false;
    bool runHasNumber = false;
    const auto closeRun = [&](std::size_t end) {
        if (inRun && runHasNumber) {
            const std::size_t from = backward(text, runStart, 1);
            windows.push_back(Span{from, forward(text, end, 2) - from});
        }
        inRun = false;
        runHasNumber = false;
    };
    while (i < n) {
        // Outside a run only digits, "$" and non-ASCII characters matter.
        while (!inRun && i < n && bytes(text)[i] < 0x80 && (bytes(text)[i] < '0' || bytes(text)[i] > '9') &&
               bytes(text)[i] != '$') {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const auto start = static_cast<std::size_t>(i);
        UChar32 c = bytes(text)[i];
        if (c < 0x80) {
            ++i;
        } else {
            U8_NEXT(bytes(text), i, n, c);
        }
        const bool number = c < 0x80 ? c >= '0' && c <= '9' : c >= 0 && (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
        if (number || isSeparator(c)) {
            if (!inRun) {
                runStart = start;
                inRun = true;
            }
            runHasNumber = runHasNumber || number;
            continue;
        }
        closeRun(start);
        if (c == '$' || c == 0x20AC || c == 0xA3 || c == 0xA5) {
            windows.push_back(Span{start, static_cast<std::size_t>(i) - start});
        }
    }
    closeRun(text.size());
    return merged(std::move(windows));
}

std::vector<std::vector<Span>> wordWindows(std::string_view text, const std::vector<std::string_view>& words) {
    std::vector<std::vector<Span>> windows(words.size());
    std::vector<std::size_t> plain;
    std::vector<std::size_t> contracted;
    for (std::size_t k = 0; k < words.size(); ++k) {
        (words[k].find('\'') == std::string_view::npos ? plain : contracted).push_back(k);
    }
    std::size_t lastStart = 0;
    std::size_t lastEnd = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        if (!isAsciiLetter(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && isAsciiLetter(text[i])) {
            ++i;
        }
        const std::string_view run = text.substr(start, i - start);
        for (const std::size_t k : plain) {
            if (words[k] == run) {
                windows[k].push_back(Span{start, run.size()});
            }
        }
        if (lastEnd != std::string_view::npos && lastEnd + 1 == start && text[lastEnd] == '\'') {
            const std::string_view joined = text.substr(lastStart, i - lastStart);
            for (const std::size_t k : contracted) {
                if (words[k] == joined) {
                    windows[k].push_back(Span{lastStart, joined.size()});
                }
            }
        }
        lastStart = start;
        lastEnd = i;
    }
    for (std::vector<Span>& list : windows) {
        list = merged(std::move(list));
    }
    return windows;
}

std::vector<Span> literalWindows(const FoldedText& folded, std::string_view literal) {
    return merged(folded.occurrences(caseFolded(literal)));
}

}  // namespace ovrin::TextPatterns
