// Every toolkit function fed with generated garbage: it must return, and what it returns must
// agree with the plain conversion of the same input. The generator is seeded, so a failure
// reproduces.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RandomBytes.h"

#include "core/text/Regex.h"
#include "core/text/Segmentation.h"
#include "core/text/Unicode.h"

namespace ovrin::unicode {
namespace {

using testing_samples::randomBytes;

// Empty input, lengths up to four that can split a multi-byte sequence, and larger sizes up to
// 65536 bytes.
constexpr std::size_t sizes[] = {0, 1, 2, 3, 4, 7, 64, 1000, 4096, 65536};

// Mostly well-formed text from the ranges where segmentation and normalization have work to
// do, with a stray ill-formed byte now and then.
std::string randomText(std::mt19937& random, std::size_t size) {
    // Ranges above 0xFFFF are turned into surrogate pairs below before conversion.
    static const std::vector<std::pair<char32_t, char32_t>> ranges = {
        {0x20, 0x7E},       {0x09, 0x0D},     {0xC0, 0x17F},    {0x300, 0x36F},     {0x391, 0x3C9},
        {0x1100, 0x1112},   {0x1161, 0x1175}, {0x11A8, 0x11C2}, {0xAC00, 0xAC40},   {0x2000, 0x206F},
        {0x3040, 0x30FF},   {0x4E00, 0x4E40}, {0xE00, 0xE3A},   {0x1F1E6, 0x1F1FF}, {0x1F300, 0x1F64F},
        {0x1F3FB, 0x1F3FF}, {0xFE0E, 0xFE0F}, {0x200B, 0x200F}, {0x0660, 0x0669},   {0x10FFF0, 0x10FFFF},
    };
    std::uniform_int_distribution<std::size_t> pickRange(0, ranges.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string out;
    while (out.size() < size) {
        // About 3 steps in 100 add a lone byte from 0x80 to 0xE3, a continuation or lead byte with
        // no proper sequence around it.
        if (percent(random) < 3) {
            out += static_cast<char>(0x80 + percent(random));
            continue;
        }
        const auto& [low, high] = ranges[pickRange(random)];
        const char32_t c = std::uniform_int_distribution<char32_t>(low, high)(random);
        // Above 0xFFFF the high unit is 0xD7C0 plus c shifted down ten bits and the low unit is
        // 0xDC00 with c's low ten bits: 0x1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 =
        // 0xDE00.
        out += toUtf8(std::u16string(c > 0xFFFF ? std::u16string{static_cast<char16_t>(0xD7C0 + (c >> 10)),
                                                                 static_cast<char16_t>(0xDC00 | (c & 0x3FF))}
                                                : std::u16string(1, static_cast<char16_t>(c))));
    }
    out.resize(size);  // may cut the last sequence short, which is one more kind of garbage
    return out;
}

std::u16string randomUnits(std::mt19937& random, std::size_t size) {
    std::uniform_int_distribution<int> unit(0, 0xFFFF);
    std::uniform_int_distribution<int> percent(0, 99);
    std::u16string out(size, u'\0');
    for (char16_t& c : out) {
        // Surrogates, paired or not, and combining marks are where UTF-16 code goes wrong.
        const int kind = percent(random);
        // About 30 percent of units are surrogates from 0xD800 to 0xDFFF, 10 percent combining
        // marks from 0x300 to 0x36F, and the rest any unit.
        c = static_cast<char16_t>(kind < 30       ? 0xD800 + unit(random) % 0x800
                                      : kind < 40 ? 0x300 + unit(random) % 0x70
                                                  : unit(random));
    }
    return out;
}

// The plain route: well-formed UTF-8 with ill-formed parts replaced.
std::string repaired(std::string_view text) { return toUtf8(toUtf16(text)); }

// The plain way to count characters, one boundary test per offset, to check the counting
// shortcut against.
std::size_t boundariesAfterStart(std::u16string_view units) {
    std::size_t count = 0;
    // Offset 0 is left out, so the count is one per character end and empty input counts 0.
    for (std::size_t offset = 1; offset <= units.size(); ++offset) {
        count += isGraphemeBoundary(units, offset) ? 1 : 0;
    }
    return count;
}

// Checks that segments come in order without overlap, lie inside both encodings of the input, and
// that each text equals both its UTF-16 slice and its repaired UTF-8 slice; an ASSERT failure here
// leaves only this helper.
void checkSegments(std::string_view input, const std::vector<Segment>& segments) {
    const std::u16string units = toUtf16(input);
    std::size_t previousEnd = 0;
    for (const Segment& segment : segments) {
        ASSERT_GE(segment.utf16.start, previousEnd);
        ASSERT_LE(segment.utf16.end(), units.size());
        ASSERT_LE(segment.utf8.end(), input.size());
        EXPECT_EQ(toUtf16(segment.text), units.substr(segment.utf16.start, segment.utf16.length));
        EXPECT_EQ(repaired(input.substr(segment.utf8.start, segment.utf8.length)), segment.text);
        previousEnd = segment.utf16.end();
    }
}

void exerciseUtf8(std::string_view input) {
    const std::string plain = repaired(input);
    // Repairing text that is already well-formed must change nothing.
    EXPECT_EQ(repaired(plain), plain);
    EXPECT_EQ(utf16Length(input), toUtf16(input).size());
    // Input and its repair must agree on code point count, so an ill-formed part counts as the
    // replacement characters it becomes.
    EXPECT_EQ(codePoints(input).size(), codePoints(plain).size());
    EXPECT_EQ(graphemeCount(input), graphemeCount(plain));
    // The counting shortcut must equal the one-offset-at-a-time count.
    EXPECT_EQ(graphemeCount(input), boundariesAfterStart(toUtf16(input)));

    // NFC output must be well-formed, canonically equal to the input and unchanged by a second
    // NFC.
    const std::string composed = nfc(input);
    EXPECT_EQ(repaired(composed), composed);
    EXPECT_TRUE(canonicallyEqual(input, composed));
    EXPECT_TRUE(canonicallyEqual(input, plain));
    EXPECT_EQ(nfc(composed), composed);

    const std::string lower = lowercased(input);
    EXPECT_EQ(repaired(lower), lower);
    const std::string trimmedText = trimmed(input);
    EXPECT_EQ(repaired(trimmedText), trimmedText);
    EXPECT_EQ(trimmed(trimmedText), trimmedText);

    const std::vector<Segment> wordList = words(input);
    checkSegments(input, wordList);
    // wordCount must agree with the number of segments words returns.
    EXPECT_EQ(wordCount(input), wordList.size());
    checkSegments(input, sentences(input));
}

void exerciseRegexes(std::string_view input) {
    // Built once, on the first call, and reused for every input; the last pattern matches empty at
    // every position.
    static const std::vector<Regex> patterns = {
        Regex(
            R"((?i)(?<![\p{L}\p{N}])(?:(?:and|then|so)[, ]+)*(?:(one|two|[1-9])(?:[,.:]\s+|\s+(?=(?:we|i)\b))|(first|second)[,.:]?\s+))"),
        Regex(R"(\b([\p{L}']+(?:\s+[\p{L}']+){0,3})\s+\1\b)"),
        Regex(R"((?m)^\s*(?:[0-9]+[.)]|[-*•])\s+)"),
        Regex(R"((?<![\p{L}\p{N}])[-+−]?\p{N}+(?:[.,:/]\p{N}+)*(?:\s?%)?|[$€£¥])"),
        Regex("x*"),
    };
    const std::string plain = repaired(input);
    for (const Regex& regex : patterns) {
        SCOPED_TRACE(regex.pattern());
        const std::vector<Match> matches = regex.allMatches(input);
        EXPECT_EQ(regex.matchesIn(input), !matches.empty());
        std::vector<Segment> wholes;
        for (const Match& match : matches) {
            wholes.push_back(match.whole());
        }
        checkSegments(input, wholes);
        // Replacing each match by its own text, through a function or through $0, must give the
        // repaired input, so text between matches comes out repaired too.
        EXPECT_EQ(regex.replaceAll(input, [](const Match& match) { return match.whole().text; }), plain);
        EXPECT_EQ(regex.replaceAll(input, "$0"), plain);
    }
    // Non-empty input, escaped into a pattern, must find itself, and the match text is the
    // repaired form.
    if (!input.empty()) {
        const auto literal = Regex(Regex::escape(input)).firstMatch(input);
        ASSERT_TRUE(literal.has_value());
        EXPECT_EQ(literal->whole().text, plain);
    }
}

void exerciseUtf16(std::mt19937& random, std::u16string_view input) {
    const std::string utf8 = toUtf8(input);
    EXPECT_EQ(utf8Length(input), utf8.size());
    EXPECT_EQ(toUtf16(utf8).size(), input.size());  // each unpaired surrogate is one U+FFFD
    // Offsets run two past the end so that some ranges fall outside the input.
    std::uniform_int_distribution<std::size_t> offset(0, input.size() + 2);
    for (int i = 0; i < 64; ++i) {
        const std::size_t start = offset(random);
        const std::size_t length = offset(random);
        const bool onBoundaries = rangeOnGraphemeBoundaries(input, start, length);
        // A range counts as on boundaries only if it ends inside the input and both ends are
        // grapheme boundaries; the && order keeps the reference from asking about offsets past the
        // end.
        EXPECT_EQ(onBoundaries,
                  start + length <= input.size() && isGraphemeBoundary(input, start) &&
                      isGraphemeBoundary(input, start + length));
    }
}

TEST(Robustness, RandomBytesNeverBreakAnything) {
    // A default string_view has no data pointer at all, which ICU treats specially.
    exerciseUtf8(std::string_view());
    exerciseRegexes(std::string_view());
    // An empty text still has a boundary at offset 0.
    EXPECT_TRUE(isGraphemeBoundary(std::u16string_view(), 0));

    std::mt19937 random(20240917);
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string input = randomBytes(random, size);
        exerciseUtf8(input);
        exerciseRegexes(input);
    }
}

TEST(Robustness, RandomTextNeverBreaksAnything) {
    std::mt19937 random(7);
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string input = randomText(random, size);
        exerciseUtf8(input);
        exerciseRegexes(input);
    }
}

TEST(Robustness, RandomUtf16NeverBreaksAnything) {
    std::mt19937 random(11);
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        exerciseUtf16(random, randomUnits(random, size));
    }
}

TEST(Robustness, RandomPatternsCompileOrThrowRegexError) {
    std::mt19937 random(3);
    // The alphabet is mostly regex syntax, so random strings reach many parse paths; every tenth
    // pattern also gets three random bytes.
    const std::string alphabet = R"(()[]{}?*+|^$\.-:=!<>,0123456789aAbBdDpPsSwWxXuUQEkN{}#&~)";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(1, 24);
    int compiled = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string pattern;
        for (std::size_t n = length(random); n > 0; --n) {
            pattern += alphabet[pick(random)];
        }
        if (i % 10 == 0) {
            pattern += randomBytes(random, 3);
        }
        try {
            const Regex regex(pattern);
            ++compiled;
        } catch (const RegexError& error) {
            // Each failure must come as RegexError with a non-empty ICU error name.
            EXPECT_FALSE(error.errorName().empty());
        }
    }
    // At least one pattern must compile, so the loop tests more than errors.
    EXPECT_GT(compiled, 0);
    // A 64 KiB random pattern may compile or throw RegexError; any other exception fails the test.
    try {
        const Regex huge(randomBytes(random, 65536));
    } catch (const RegexError&) {}
}

TEST(Robustness, PropertiesOfAnyCodePointValue) {
    std::mt19937 random(5);
    std::uniform_int_distribution<uint32_t> any;
    for (int i = 0; i < 10000; ++i) {
        // The first 256 values run from 0x10FF80 up past U+10FFFF, the last code point; the rest
        // are any 32-bit value.
        const char32_t c = i < 256 ? char32_t(0x10FF80 + i) : char32_t(any(random));
        // Answers do not matter here; only that every value is safe to ask about.
        const int answers =
            isLetter(c) + isNumber(c) + isMark(c) + isWhiteSpace(c) + isUppercase(c) + isControlOrFormat(c);
        // Six bools sum to at most six, so this holds for any answers; what is checked is that all
        // six calls return.
        EXPECT_LE(answers, 6);
    }
}

}  // namespace
}  // namespace ovrin::unicode
