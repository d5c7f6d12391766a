/*
 * Checks the segmentation functions on table rows, each run under SCOPED_TRACE so a failure names
 * its row. Word and sentence segments are compared by their texts, gathered with textsOf, and by
 * two offset pairs that must point back into the input. Grapheme checks take UTF-16 text and
 * code-unit offsets. The last test runs the same segmentations from four threads and compares them
 * with results computed once beforehand.
 */
#include "core/text/Segmentation.h"

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ovrin::unicode {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Keeps only each segment's text, in order, so a whole row can be compared with ElementsAreArray;
// offsets are checked separately.
std::vector<std::string> textsOf(const std::vector<Segment>& segments) {
    std::vector<std::string> texts;
    for (const Segment& segment : segments) {
        texts.push_back(segment.text);
    }
    return texts;
}

TEST(Segmentation, WordsAreLetterAndNumberTokensWithoutPunctuation) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> words;
    };
    // Rows pin down what a word is: letters, and digits with inner separators, inner apostrophes
    // and underscores stay joined, while hyphens, symbols and emoji neither join nor form words.
    const Row rows[] = {
        {"empty", "", {}},
        {"only punctuation and spaces", " ... ?! — ", {}},
        {"punctuation dropped", "Hello, world!", {"Hello", "world"}},
        {"apostrophe inside a word", "Don't stop, it's fine.", {"Don't", "stop", "it's", "fine"}},
        {"typographic apostrophe inside a word", "don’t", {"don’t"}},
        {"numbers with separators",
         "It costs 3.50 or 1,000 dollars",
         {"It", "costs", "3.50", "or", "1,000", "dollars"}},
        {"hyphen splits", "e-mail", {"e", "mail"}},
        {"underscore joins", "snake_case", {"snake_case"}},
        {"letters with combining marks", "cafe\u0301 naïve", {"cafe\u0301", "naïve"}},
        {"katakana run", "カタカナ です", {"カタカナ", "です"}},
        {"line breaks", "one\ntwo\r\nthree", {"one", "two", "three"}},
        {"symbols and emoji are not words", "5 € + 😀 = ok", {"5", "ok"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Segment> found = words(row.text);
        EXPECT_THAT(textsOf(found), ElementsAreArray(row.words));
        // wordCount must agree with the number of segments words returns, including zero for the
        // empty and punctuation-only rows.
        EXPECT_EQ(wordCount(row.text), found.size());
    }
}

TEST(Segmentation, WordRangesPointIntoTheOriginalText) {
    const std::string text = "¿Qué tal? 😀 sí";
    // Each Segment holds its text, then an offset and length in UTF-16 code units, then the same
    // in UTF-8 bytes: "¿" is one unit but two bytes, so "Qué" starts at unit 1 and byte 2, and its
    // "é" makes it 3 units but 4 bytes.
    EXPECT_THAT(
        words(text),
        ElementsAre(Segment{"Qué", {1, 3}, {2, 4}}, Segment{"tal", {5, 3}, {7, 3}}, Segment{"sí", {13, 2}, {17, 3}}));
    // The emoji forms no word yet still shifts later offsets, so "sí" starts at unit 13 but byte
    // 17; each byte range must cut exactly its text out of the input.
    for (const Segment& word : words(text)) {
        EXPECT_EQ(text.substr(word.utf8.start, word.utf8.length), word.text);
    }
}

TEST(Segmentation, SentencesKeepTheirSurroundingSpaceAndSkipBlankStretches) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> sentences;
    };
    // A sentence keeps the whitespace after it, leading whitespace joins the first sentence, and
    // blank stretches add no empty sentence.
    const Row rows[] = {
        {"empty", "", {}},
        {"only whitespace", "  \n\n ", {}},
        {"three sentences",
         "Here are the steps. Open the box. Remove the tray.",
         {"Here are the steps. ", "Open the box. ", "Remove the tray."}},
        {"questions and exclamations", "Really? Yes! Fine", {"Really? ", "Yes! ", "Fine"}},
        {"decimal point is not an end", "It rose 3.5 percent. Then fell.", {"It rose 3.5 percent. ", "Then fell."}},
        {"line break ends a sentence", "Line one\nLine two", {"Line one\n", "Line two"}},
        {"blank line between paragraphs", "One.\n\nTwo.", {"One.\n", "Two."}},
        {"leading whitespace goes with the first", "  Hi there.  You?", {"  Hi there.  ", "You?"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Segment> found = sentences(row.text);
        EXPECT_THAT(textsOf(found), ElementsAreArray(row.sentences));
        for (const Segment& sentence : found) {
            EXPECT_EQ(row.text.substr(sentence.utf8.start, sentence.utf8.length), sentence.text);
        }
    }
    // "Ça va? " is 7 units but 8 bytes because of "Ç"; the emoji sentence then starts at unit 7
    // and byte 8 and spans 7 units and 9 bytes.
    EXPECT_THAT(sentences("Ça va? 😀 Oui."),
                ElementsAre(Segment{"Ça va? ", {0, 7}, {0, 8}}, Segment{"😀 Oui.", {7, 7}, {8, 9}}));
}

TEST(Segmentation, GraphemeBoundariesInUtf16) {
    struct Row {
        const char* name;
        std::u16string text;
        std::size_t offset;
        bool boundary;
    };
    // In "a😀b" the emoji fills units 1 and 2, so offset 2 falls inside the pair; each flag takes
    // four units; an offset beyond the text's size is not a boundary, even on empty text.
    const Row rows[] = {
        {"start of empty text", u"", 0, true},
        {"beyond empty text", u"", 1, false},
        {"start", u"a😀b", 0, true},
        {"before a surrogate pair", u"a😀b", 1, true},
        {"inside a surrogate pair", u"a😀b", 2, false},
        {"after a surrogate pair", u"a😀b", 3, true},
        {"end", u"a😀b", 4, true},
        {"beyond the end", u"a😀b", 5, false},
        {"between a letter and its combining mark", u"e\u0301x", 1, false},
        {"after the combining mark", u"e\u0301x", 2, true},
        {"between two flags", u"🇩🇪🇫🇷", 4, true},
        {"inside a flag", u"🇩🇪🇫🇷", 2, false},
        {"inside a zwj sequence", u"👨‍👩", 2, false},
        {"between cr and lf", u"\r\n", 1, false},
        {"lone surrogate stands alone",
         u"a\xD800"
         u"b",
         2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isGraphemeBoundary(row.text, row.offset), row.boundary);
    }
}

TEST(Segmentation, RangesOnGraphemeBoundaries) {
    struct Row {
        const char* name;
        std::u16string text;
        std::size_t start;
        std::size_t length;
        bool onBoundaries;
    };
    // The largest size_t as a length would wrap start plus length around to a small end, so the
    // check must reject it.
    constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
    // "say café😀" is 10 code units, with the emoji at 8 and 9; a range counts only when both its
    // start and its end are boundaries, which an empty range at 9 or a cut before the combining
    // mark fails.
    const Row rows[] = {
        {"whole text", u"say café😀", 0, 10, true},
        {"one word", u"say café😀", 4, 4, true},
        {"the emoji", u"say café😀", 8, 2, true},
        {"half the emoji", u"say café😀", 8, 1, false},
        {"starting inside the emoji", u"say café😀", 9, 1, false},
        {"empty range at a boundary", u"say café😀", 3, 0, true},
        {"empty range inside a pair", u"say café😀", 9, 0, false},
        {"cuts off a combining mark", u"cafe\u0301", 0, 4, false},
        {"keeps the combining mark", u"cafe\u0301", 0, 5, true},
        {"past the end", u"abc", 1, 3, false},
        {"start past the end", u"abc", 4, 0, false},
        {"length that would overflow", u"abc", 1, huge, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rangeOnGraphemeBoundaries(row.text, row.start, row.length), row.onBoundaries);
    }
}

// Each thread segments with iterators of its own.
TEST(Segmentation, ThreadsSegmentAtTheSameTime) {
    const std::string text = "First, open the lid. Second, pour the water. Third, press start.";
    const std::vector<std::string> expectedWords = textsOf(words(text));
    const std::vector<std::string> expectedSentences = textsOf(sentences(text));
    // One counter per thread, each written only by its own thread, so the threads share no written
    // state before the joins.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // t is captured by value because the loop variable moves on while the threads run;
        // everything else is captured by reference and outlives the threads through the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                mismatches[t] += textsOf(words(text)) != expectedWords;
                mismatches[t] += textsOf(sentences(text)) != expectedSentences;
                // The text is all ASCII, so its grapheme count must equal its byte count.
                mismatches[t] += graphemeCount(text) != text.size();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Each thread ran 200 rounds of three checks, and every counter must still be zero.
    EXPECT_THAT(mismatches, ElementsAre(0, 0, 0, 0));
}

}  // namespace
}  // namespace ovrin::unicode
