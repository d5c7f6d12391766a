/*
 * Tests that WrittenAbbreviations turns spoken short forms into their written forms. A title gets
 * a capital and a period, and the one word after it is capitalized as a name. "jr" and "etc" gain
 * a period, while full words and longer look-alikes are untouched. The helpers split the heard
 * text on white space and join the result with single spaces, so each row compares plain strings.
 */
#include "core/speech/WrittenAbbreviations.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ovrin;

namespace {

// Any run of white space separates words, so empty text gives an empty list.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string word; in >> word;) all.push_back(word);
    return all;
}

// Words are joined with single spaces and no leading space, so no words give an empty string.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

struct Row {
    std::string name;
    std::string heard;
    std::string written;
    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

class Abbreviations : public ::testing::TestWithParam<Row> {};

TEST_P(Abbreviations, AreWrittenAsPeopleWriteThem) {
    EXPECT_EQ(joined(WrittenAbbreviations::written(words(GetParam().heard))), GetParam().written);
}

// Only the word right after a title is capitalized ("will" stays lowercase). A title that already
// has its period keeps just one. A title at the end still gets its period. "jr" is written "Jr."
// without capitalizing the name before it.
INSTANTIATE_TEST_SUITE_P(
    WrittenAbbreviations, Abbreviations,
    ::testing::Values(Row{"TitleAndItsName", "ask mr john", "ask Mr. John"},
                      Row{"EveryTitle", "mrs brown ms taylor dr lee", "Mrs. Brown Ms. Taylor Dr. Lee"},
                      Row{"TitlesJoined", "mr and mrs johnson", "Mr. and Mrs. Johnson"},
                      Row{"DictionaryStopKept", "dr. adams", "Dr. Adams"},
                      Row{"AfterAName", "john smith jr was here", "john smith Jr. was here"},
                      Row{"ListEnding", "pens paper etc", "pens paper etc."},
                      Row{"TitleLastWord", "ask the mr", "ask the Mr."},
                      Row{"FullWordsStay", "the doctor and the mister met", "the doctor and the mister met"},
                      Row{"OnlyTheNextWordIsAName", "mr smith will call", "Mr. Smith will call"},
                      Row{"LongerWordsUntouched", "mrsa drs etcetera", "mrsa drs etcetera"}, Row{"Nothing", "", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
