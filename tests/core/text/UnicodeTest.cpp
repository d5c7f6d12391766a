/*
 * Tests the UTF-8 and UTF-16 conversions, lengths, normalization, case mapping, trimming and code
 * point properties on table rows, each under SCOPED_TRACE. Well-formed text must convert both ways
 * without loss, while ill-formed UTF-8 and unpaired surrogates must become U+FFFD the same way in
 * every function that reads them. Grapheme counts come from the segmentation header, which is
 * included next to the Unicode one.
 */
#include "core/text/Unicode.h"

#include <gtest/gtest.h>

#include "core/text/Segmentation.h"

namespace ovrin::unicode {
namespace {

TEST(Unicode, WellFormedTextSurvivesTheRoundTripThroughUtf16) {
    struct Row {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // The embedded nul row is built with explicit lengths, so the nul is data and not a
    // terminator; the emoji row spells its surrogate pair out as the units D83D and DE00.
    const Row rows[] = {
        {"empty", "", u""},
        {"ascii", "Hello, world!", u"Hello, world!"},
        {"accents", "café naïve", u"café naïve"},
        {"cjk", "日本語のテキスト", u"日本語のテキスト"},
        {"emoji outside the BMP", "a😀b",
         u"a\xD83D\xDE00"
         "b"},
        {"zwj family", "👨‍👩‍👧", u"👨‍👩‍👧"},
        {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toUtf16(row.utf8), row.utf16);
        EXPECT_EQ(toUtf8(row.utf16), row.utf8);
        // The length functions must match the converted sizes: "a😀b" is 4 UTF-16 units but 6 UTF-8
        // bytes.
        EXPECT_EQ(utf16Length(row.utf8), row.utf16.size());
        EXPECT_EQ(utf8Length(row.utf16), row.utf8.size());
    }
}

// Each maximal ill-formed subsequence becomes exactly one U+FFFD (the Unicode "best practice"),
// and every function agrees on that count.
TEST(Unicode, IllFormedUtf8ReadsAsReplacementCharacters) {
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    // The count of replacements follows where a sequence can no longer go on: "E2 82" before "z"
    // is one cut-off sequence and one U+FFFD, while C0 can never start a sequence and ED may not
    // be followed by A0, nor F4 by 90, so each of those bytes stands alone.
    const Row rows[] = {
        {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
        {"byte never used in UTF-8", "a\xFFz", u"a\uFFFDz"},
        {"truncated three-byte sequence", "a\xE2\x82z", u"a\uFFFDz"},
        {"truncated four-byte sequence at the end", "a\xF0\x9F\x98", u"a\uFFFD"},
        {"overlong encoding", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toUtf16(row.bytes), row.expected);
        EXPECT_EQ(utf16Length(row.bytes), row.expected.size());
        // The expected text holds only BMP units, so widening it unit by unit gives the expected
        // code points.
        EXPECT_EQ(codePoints(row.bytes), std::u32string(row.expected.begin(), row.expected.end()));
        EXPECT_EQ(nfc(row.bytes), toUtf8(row.expected));
        // Normalizing and lower-casing must decode ill-formed input the same way and give the same
        // replacements.
        EXPECT_EQ(lowercased(row.bytes), toUtf8(row.expected));
    }
}

TEST(Unicode, UnpairedSurrogatesBecomeReplacementCharacters) {
    struct Row {
        const char* name;
        std::u16string utf16;
        std::string expected;
    };
    // A trail before its lead does not pair up, so the reversed pair gives two replacements, and a
    // lead with nothing after it gives one.
    const Row rows[] = {
        {"lone lead", u"a\xD800z", "a\uFFFDz"},
        {"lone trail", u"a\xDC00z", "a\uFFFDz"},
        {"reversed pair", u"\xDE00\xD83D", "\uFFFD\uFFFD"},
        {"lead at the end", u"a\xD83D", "a\uFFFD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toUtf8(row.utf16), row.expected);
        EXPECT_EQ(utf8Length(row.utf16), row.expected.size());
    }
}

TEST(Unicode, LengthsCountCodeUnitsAndUserPerceivedCharacters) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t utf16;
        std::size_t graphemes;
    };
    // UTF-16 counts code units while graphemes count user-perceived characters: regional
    // indicators pair from the left, so five of them make two flags and a lone one, 10 units and 3
    // graphemes; CRLF is one grapheme, and a prepended mark joins what follows it.
    const Row rows[] = {
        {"empty", "", 0, 0},
        {"ascii", "abc", 3, 3},
        {"precomposed letter", "\u00E9", 1, 1},
        {"letter and combining mark", "e\u0301", 2, 1},
        {"two combining marks", "a\u0323\u0301", 3, 1},
        {"emoji outside the BMP", "😀", 2, 1},
        {"emoji with skin tone", "👍🏽", 4, 1},
        {"zwj family", "👨‍👩‍👧", 8, 1},
        {"flag", "🇩🇪", 4, 1},
        {"two flags side by side", "🇩🇪🇫🇷", 8, 2},
        {"hangul jamo syllable", "\u1100\u1161\u11A8", 3, 1},
        {"crlf", "\r\n", 2, 1},
        {"crlf among ascii", "a\r\n\r\nb", 6, 4},
        {"combining mark after ascii at the end", "ab\u0301", 3, 2},
        {"combining mark before crlf", "x\u0301\r\n", 4, 2},
        {"prepended mark joins the ascii after it",
         "\u0600"
         "1",
         2, 1},
        {"zwj sequence between ascii", "a👨‍👩‍👧b", 10, 3},
        {"odd run of regional indicators", "🇩🇪🇫🇷🇮", 10, 3},
        {"regional indicators split by ascii", "🇩a🇪", 5, 3},
        {"mixed", "Café 😀!", 8, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf16Length(row.text), row.utf16);
        EXPECT_EQ(graphemeCount(row.text), row.graphemes);
    }
}

TEST(Unicode, CanonicalEquivalenceComparesNfcForms) {
    struct Row {
        const char* name;
        std::string a;
        std::string b;
        bool equal;
    };
    // Rows cover canonical equivalents that NFC unifies and the differences it keeps: case,
    // accents and compatibility mappings such as the fi ligature; ill-formed bytes compare equal
    // because both read as U+FFFD.
    const Row rows[] = {
        {"identical", "café", "café", true},
        {"precomposed and decomposed", "caf\u00E9", "cafe\u0301", true},
        {"angstrom sign and A with ring", "\u212B", "\u00C5", true},
        {"combining marks in either order", "a\u0301\u0323", "a\u0323\u0301", true},
        {"hangul syllable and its jamo", "\uAC00", "\u1100\u1161", true},
        {"accent matters", "café", "cafe", false},
        {"case matters", "Café", "café", false},
        {"compatibility ligature is not canonical", "\uFB01", "fi", false},
        {"different ill-formed bytes read alike", "a\xFF", "a\xFE", true},
        {"empty and empty", "", "", true},
        {"empty and combining mark", "", "\u0301", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(canonicallyEqual(row.a, row.b), row.equal);
        // Each row is checked in both orders, so the comparison must be symmetric.
        EXPECT_EQ(canonicallyEqual(row.b, row.a), row.equal);
    }
    // nfc composes a letter and its combining mark into the precomposed letter and maps the
    // angstrom sign to A with ring.
    EXPECT_EQ(nfc("cafe\u0301"), "caf\u00E9");
    EXPECT_EQ(nfc("\u212B"), "\u00C5");
}

TEST(Unicode, LowerCasingIsFullMappingInTheRootLocale) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        {"ascii", "NASA Rocks", "nasa rocks"},
        {"sharp s stays", "Straße", "straße"},
        {"capital sharp s", "\u1E9E", "ß"},
        {"dotted capital I gains a combining dot", "\u0130", "i\u0307"},
        {"dotless I is not Turkish-mapped", "I", "i"},
        {"final sigma", "ΟΔΟΣ", "οδος"},
        {"titlecase digraph", "\u01C5", "\u01C6"},
        {"accents kept", "ÉCOLE", "école"},
        {"nothing to lower", "123 ?!", "123 ?!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lowercased(row.text), row.expected);
    }
}

TEST(Unicode, TrimmingRemovesWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // White space here is the Unicode property, so no-break, ideographic, next-line and separator
    // characters are trimmed, while a zero-width space, a combining mark or a replaced ill-formed
    // byte ends the trim.
    const Row rows[] = {
        {"empty", "", ""},
        {"only whitespace", " \t\r\n ", ""},
        {"ascii spaces and newlines", " \t\n a b \r\n", "a b"},
        {"inner whitespace kept", "a \n b", "a \n b"},
        {"no-break spaces", "\u00A0word\u202F", "word"},
        {"line and paragraph separators", "\u2028word\u2029", "word"},
        {"next line", "\u0085word\u0085", "word"},
        {"ideographic space", "\u3000言葉\u3000", "言葉"},
        {"zero-width space is not whitespace", "\u200Bword\u200B", "\u200Bword\u200B"},
        {"combining mark after a space stays", " \u0301a ", "\u0301a"},
        {"ill-formed byte is kept as a replacement", " \xFF ", "\uFFFD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(trimmed(row.text), row.expected);
    }
}

TEST(Unicode, CodePointPropertiesFollowTheRegexClasses) {
    struct Row {
        const char* name;
        char32_t c;
        bool letter, number, mark, whiteSpace, uppercase, controlOrFormat;
    };
    // Some rows hold two properties at once: the roman numeral is both a number and uppercase, and
    // tab is both white space and a control; a value past U+10FFFF has none.
    const Row rows[] = {
        {"capital letter", U'A', true, false, false, false, true, false},
        {"small letter", U'ß', true, false, false, false, false, false},
        {"cjk ideograph", U'語', true, false, false, false, false, false},
        {"ascii digit", U'7', false, true, false, false, false, false},
        {"arabic-indic digit", U'\u0663', false, true, false, false, false, false},
        {"roman numeral", U'\u216B', false, true, false, false, true, false},
        {"vulgar fraction", U'\u00BD', false, true, false, false, false, false},
        {"combining acute", U'\u0301', false, false, true, false, false, false},
        {"no-break space", U'\u00A0', false, false, false, true, false, false},
        {"tab", U'\t', false, false, false, true, false, true},
        {"zero-width joiner", U'\u200D', false, false, false, false, false, true},
        {"left-to-right mark", U'\u200E', false, false, false, false, false, true},
        {"underscore", U'_', false, false, false, false, false, false},
        {"emoji", U'\U0001F600', false, false, false, false, false, false},
        {"beyond Unicode", char32_t{0x110000}, false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isLetter(row.c), row.letter);
        EXPECT_EQ(isNumber(row.c), row.number);
        EXPECT_EQ(isMark(row.c), row.mark);
        EXPECT_EQ(isWhiteSpace(row.c), row.whiteSpace);
        EXPECT_EQ(isUppercase(row.c), row.uppercase);
        EXPECT_EQ(isControlOrFormat(row.c), row.controlOrFormat);
    }
}

TEST(Unicode, CodePointsOfUtf8) {
    // Each UTF-8 sequence decodes to one char32_t, whatever its byte length; empty input gives no
    // code points.
    EXPECT_EQ(codePoints("a\u00E9😀"), (std::u32string{U'a', U'\u00E9', U'\U0001F600'}));
    EXPECT_EQ(codePoints(""), std::u32string());
}

}  // namespace
}  // namespace ovrin::unicode
