#include "core/text/Segmentation.h"

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/rbbi.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include "core/text/Utf16Text.h"

namespace ovrin::unicode {

namespace {

using detail::checkedLength;
using detail::Utf16Text;

enum class Unit { character, word, sentence };

void throwIfFailed(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
    }
}

// Creating a break iterator loads and parses its rules, far too slow to do per call, and an
// iterator is not safe to share between threads. So each thread keeps one per unit and points
// it at every new text. No caller code runs while an iterator is in use, so a thread never
// needs two of the same unit at once.
class Breaks {
public:
    explicit Breaks(Unit unit) : iterator_(cached(unit)) {}
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;

    // Let go of the caller's text, which is about to go away.
    ~Breaks() {
        static const icu::UnicodeString nothing;
        iterator_.setText(nothing);
    }

    icu::BreakIterator* operator->() const noexcept { return &iterator_; }

    void setText(const icu::UnicodeString& text) { iterator_.setText(text); }

    void setUtf8(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        UText* opened = utext_openUTF8(&text_.text, text.data(), checkedLength(text.size()), &status);
        throwIfFailed(status, "opening UTF-8 text");
        // The iterator takes a shallow clone of the UText, so ours may close before it is done.
        iterator_.setText(opened, status);
        throwIfFailed(status, "segmenting UTF-8 text");
    }

    void setUtf16(std::u16string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        UText* opened = utext_openUChars(&text_.text, text.data(), checkedLength(text.size()), &status);
        throwIfFailed(status, "opening UTF-16 text");
        iterator_.setText(opened, status);
        throwIfFailed(status, "segmenting UTF-16 text");
    }

private:
    static icu::BreakIterator& cached(Unit unit) {
        thread_local std::array<std::unique_ptr<icu::BreakIterator>, 3> iterators;
        auto& slot = iterators[static_cast<std::size_t>(unit)];
        if (!slot) {
            const icu::Locale& root = icu::Locale::getRoot();
            UErrorCode status = U_ZERO_ERROR;
            switch (unit) {
            case Unit::character: slot.reset(icu::BreakIterator::createCharacterInstance(root, status)); break;
            case Unit::word: slot.reset(icu::BreakIterator::createWordInstance(root, status)); break;
            case Unit::sentence: slot.reset(icu::BreakIterator::createSentenceInstance(root, status)); break;
            }
            if (U_FAILURE(status)) {
                slot.reset();
            }
            throwIfFailed(status, "creating a break iterator");
        }
        return *slot;
    }

    struct ScopedUText {
        UText text = UTEXT_INITIALIZER;
        ~ScopedUText() { utext_close(&text); }
    };

    icu::BreakIterator& iterator_;
    ScopedUText text_;
};

// ICU gives words statuses in bands: below UBRK_WORD_NONE_LIMIT for spaces and punctuation,
// above it for numbers, letters, kana and ideographs.
bool isWordToken(int32_t ruleStatus) { return ruleStatus >= UBRK_WORD_NONE_LIMIT; }

bool onlyWhiteSpace(const icu::UnicodeString& text, int32_t start, int32_t end) {
    const char16_t* units = text.getBuffer();
    int32_t i = start;
    while (i < end) {
        UChar32 c;
        U16_NEXT(units, i, end, c);
        if (!u_isUWhiteSpace(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<Segment> words(std::string_view text) {
    const Utf16Text source(text);
    Breaks breaks(Unit::word);
    breaks.setText(source.units());
    std::vector<Segment> result;
    // Prose averages a word per six code units or so; growing the vector step by step costs
    // more than the segmentation itself.
    result.reserve(static_cast<std::size_t>(source.length() / 6) + 1);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        if (isWordToken(breaks->getRuleStatus())) {
            result.push_back(source.segment(start, end));
        }
    }
    return result;
}

std::size_t wordCount(std::string_view text) {
    Breaks breaks(Unit::word);
    breaks.setUtf8(text);
    std::size_t count = 0;
    breaks->first();
    while (breaks->next() != icu::BreakIterator::DONE) {
        if (isWordToken(breaks->getRuleStatus())) {
            ++count;
        }
    }
    return count;
}

std::vector<Segment> sentences(std::string_view text) {
    const Utf16Text source(text);
    Breaks breaks(Unit::sentence);
    breaks.setText(source.units());
    std::vector<Segment> result;
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        if (!onlyWhiteSpace(source.units(), start, end)) {
            result.push_back(source.segment(start, end));
        }
    }
    return result;
}

std::size_t graphemeCount(std::string_view utf8) {
    // Between two ASCII characters there is always a boundary, except inside CR LF: every rule
    // that joins code points involves a non-ASCII one, and none looks back across ASCII. So
    // ASCII is counted directly and only the stretches around other characters go through
    // the break iterator, each as a text of its own.
    const auto isAscii = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]) < 0x80; };
    const auto isCrLf = [&](std::size_t i) { return utf8[i] == '\r' && utf8[i + 1] == '\n'; };
    const std::size_t n = utf8.size();
    std::size_t count = 0;
    std::size_t i = 0;
    std::optional<Breaks> breaks;
    while (i < n) {
        if (isAscii(i) && (i + 1 == n || isAscii(i + 1))) {
            i += i + 1 < n && isCrLf(i) ? 2 : 1;
            ++count;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && !(isAscii(end - 1) && isAscii(end) && !isCrLf(end - 1))) {
            ++end;
        }
        if (!breaks) {
            breaks.emplace(Unit::character);
        }
        breaks->setUtf8(utf8.substr(i, end - i));
        (*breaks)->first();
        while ((*breaks)->next() != icu::BreakIterator::DONE) {
            ++count;
        }
        i = end;
    }
    return count;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view utf8) {
    std::vector<std::size_t> boundaries{0};
    if (utf8.empty()) {
        return boundaries;
    }
    Breaks breaks(Unit::character);
    breaks.setUtf8(utf8);
    breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        boundaries.push_back(static_cast<std::size_t>(end));
    }
    return boundaries;
}

bool isGraphemeBoundary(std::u16string_view text, std::size_t offset) {
    if (offset > text.size()) {
        return false;
    }
    Breaks breaks(Unit::character);
    breaks.setUtf16(text);
    return breaks->isBoundary(static_cast<int32_t>(offset));
}

bool rangeOnGraphemeBoundaries(std::u16string_view text, std::size_t start, std::size_t length) {
    if (start > text.size() || length > text.size() - start) {
        return false;
    }
    Breaks breaks(Unit::character);
    breaks.setUtf16(text);
    return breaks->isBoundary(static_cast<int32_t>(start)) && breaks->isBoundary(static_cast<int32_t>(start + length));
}

}  // namespace ovrin::unicode
