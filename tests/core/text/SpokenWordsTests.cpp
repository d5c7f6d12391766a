// The spoken-word table against the patterns and fast scans built from it: every pattern finds
// the table's words it is made of, and every scan's windows hold exactly the matches of the
// plain search of the whole text, on the table's own words and on text generated from them.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DictationSamples.h"
#include "core/text/Regex.h"
#include "core/text/SpokenWords.h"
#include "core/text/TextPatterns.h"
#include "core/text/Unicode.h"

namespace ovrin::TextPatterns {
namespace {

using SpokenWords::Role;
using unicode::Match;
using unicode::Regex;

// Writes each match as one string of its groups, each as text@UTF-8 start or "-" when the group
// took no part, separated by "|", so two match lists compare equal only when every group agrees in
// text and position.
std::vector<std::string> described(const std::vector<Match>& matches) {
    std::vector<std::string> out;
    for (const Match& match : matches) {
        std::string groups;
        for (const auto& group : match.groups) {
            groups += group ? group->text + "@" + std::to_string(group->utf8.start) + "|" : "-|";
        }
        out.push_back(groups);
    }
    return out;
}

// One pattern under test with the scan that narrows it to windows; the lambdas below capture
// nothing, so each converts to the plain function pointer stored here.
struct Built {
    const char* name;
    const std::string& pattern;
    bool lowered;  // the pattern is searched in lower-cased text
    std::vector<Span> (*windows)(std::string_view text);
};

// Built once on first call; the scans differ in whether they take the raw text, its FoldedText, or
// both.
const std::vector<Built>& built() {
    static const std::vector<Built> list = {
        {"filler or repetition", fillerOrRepetition(), true,
         [](std::string_view text) { return fillerOrRepetitionWindows(text); }},
        {"correction cue", correctionCue(), false,
         [](std::string_view text) { return correctionCueWindows(FoldedText(text)); }},
        {"editing control", editingControl(), false,
         [](std::string_view text) { return editingControlWindows(FoldedText(text)); }},
        {"control discussed", controlDiscussed(), false,
         [](std::string_view text) { return controlDiscussedWindows(text, FoldedText(text)); }},
        {"revision", revision(), false, [](std::string_view text) { return revisionWindows(text, FoldedText(text)); }},
    };
    return list;
}

// Linear lookup by name; an unknown name throws std::out_of_range, which fails the test that
// asked.
const Built& builtNamed(std::string_view name) {
    for (const Built& b : built()) {
        if (b.name == name) {
            return b;
        }
    }
    throw std::out_of_range(std::string(name));
}

// The matches of the whole text, after checking that the windows give the same ones.
std::vector<Match> matchesAgreeingWithWindows(const Built& b, const std::string& text) {
    // For a lowered pattern the windows are computed from the same lowered text, so both searches
    // see identical bytes.
    const std::string searched = b.lowered ? unicode::lowercased(text) : text;
    const Regex regex(b.pattern);
    std::vector<Match> matches = regex.allMatches(searched);
    // EXPECT rather than ASSERT, so a disagreement is reported and the full-text matches are still
    // returned for the caller's own checks.
    EXPECT_EQ(described(regex.allMatchesWithin(searched, b.windows(searched))), described(matches))
        << b.name << " in \"" << searched << "\"";
    return matches;
}

// A cue spoken with each of the separators the patterns allow between its parts.
std::vector<std::string> spellings(std::string_view words) {
    std::vector<std::string> out;
    // Five separators, but a one-part cue is spelled the same with each of them, so duplicates are
    // dropped below.
    for (const std::string_view between : {" ", ", ", " , ", ",", "  "}) {
        std::string spelled;
        for (const std::string_view part : SpokenWords::parts(words)) {
            // The separator goes only between parts, never before the first one.
            spelled += spelled.empty() ? "" : std::string(between);
            spelled += part;
        }
        if (std::ranges::find(out, spelled) == out.end()) {
            out.push_back(spelled);
        }
    }
    return out;
}

// Only ASCII a to z change; every other byte, including those of multi-byte UTF-8 characters, is
// kept as it is.
std::string upperCased(std::string text) {
    for (char& c : text) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

TEST(SpokenWords, EveryPatternFindsTheTableWordsItIsBuiltFrom) {
    // For each row: every part alone is one filler match, every spelling of the words is a
    // correction cue or revision as the row's flags say, and the words said after a name are one
    // editing control only for the mark, quotation and editing roles; rows without a flag are
    // still checked for agreement with their windows.
    for (const SpokenWords::SpokenWord& row : SpokenWords::table) {
        for (const std::string_view part : SpokenWords::parts(row.words)) {
            // Upper-casing checks that the filler search, run on lowered text, still finds the
            // part.
            const std::string text = "so " + upperCased(std::string(part)) + " then";
            EXPECT_EQ(matchesAgreeingWithWindows(builtNamed("filler or repetition"), text).size(), 1u) << text;
        }
        for (const std::string& spelled : spellings(row.words)) {
            const std::string text = "Meet Sunday " + upperCased(spelled) + " Saturday";
            const auto cues = matchesAgreeingWithWindows(builtNamed("correction cue"), text);
            if (row.tellsCorrection) {
                EXPECT_EQ(cues.size(), 1u) << text;
            }
            const auto revisions = matchesAgreeingWithWindows(builtNamed("revision"), text);
            if (row.revises) {
                ASSERT_EQ(revisions.size(), 1u) << text;
                EXPECT_EQ(revisions[0].group(1)->text, "Sunday");
                // The input was upper-cased, so the captured cue is lowered before it is compared
                // with the table's spelling.
                EXPECT_EQ(unicode::lowercased(revisions[0].group(2)->text), spelled);
                EXPECT_EQ(revisions[0].group(3)->text, "Saturday");
            }
        }
        const bool control = row.role == Role::mark || row.role == Role::quotation || row.role == Role::editing;
        const std::string said = "Hi Alex " + upperCased(std::string(row.words)) + " see you";
        EXPECT_EQ(matchesAgreeingWithWindows(builtNamed("editing control"), said).size(), control ? 1u : 0u) << said;
        for (const std::string_view mention : SpokenWords::mentioning) {
            // A mention word, a line break, then the row's words: only rows of the mark role count
            // as a control being talked about.
            const std::string talkedAbout =
                "Type the " + std::string(mention) + "\n" + std::string(row.words) + " here";
            EXPECT_EQ(matchesAgreeingWithWindows(builtNamed("control discussed"), talkedAbout).size(),
                      row.role == Role::mark ? 1u : 0u)
                << talkedAbout;
        }
    }
}

// Characters that case-fold to ASCII letters, for text that ICU's case-insensitive search and
// the scans' folded text must treat alike.
std::string foldVariant(std::mt19937& random, std::string_view word) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // One roll from 0 to 5 per character: 0 swaps an s, k or "fi" for a character that folds
        // to it, 1 upper-cases an ASCII letter, and any other roll, or a 0 on another character,
        // keeps it.
        const int roll = std::uniform_int_distribution<int>(0, 5)(random);
        if (roll == 0 && word[i] == 's') {
            out += "\u017F";  // long s
        } else if (roll == 0 && word[i] == 'k') {
            out += "\u212A";  // Kelvin sign
        } else if (roll == 0 && word.substr(i, 2) == "fi") {
            out += "\uFB01";
            // The ligature stands for both "f" and "i", so the "i" is skipped.
            ++i;
        } else if (roll == 1 && word[i] >= 'a' && word[i] <= 'z') {
            out += static_cast<char>(word[i] - 'a' + 'A');
        } else {
            out += word[i];
        }
    }
    return out;
}

// Dictation made of the table's words, spoken as the patterns take them or nearly so, among
// ordinary words, numbers and awkward characters.
std::string spokenDictation(std::mt19937& random) {
    // The plain space is listed twice, so it is drawn twice as often; the rest put punctuation,
    // line breaks, a no-break space, combining marks and a zero-width joiner between pieces.
    static const std::vector<std::string> between = {
        " ",      " ", ", ", ",",      " , ",           "  ",     ". ", "\n",
        "\u00A0", "-", "'",  "\u0301", "\u0323\u0301 ", "\u200D", "_",  "\t"};
    // A uniform index from 0 to size minus 1; size must not be zero.
    const auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
    const std::vector<std::string>& ordinary = testing_samples::words();
    std::string text;
    const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 30)(random);
    for (std::size_t i = 0; i < count; ++i) {
        // Only the first piece may go without a separator, with even odds.
        text += text.empty() && pick(2) == 0 ? "" : between[pick(between.size())];
        // One draw in four takes a spelling of a table row, one a mention word, and the remaining
        // two an ordinary sample word.
        switch (pick(4)) {
        case 0: {
            const SpokenWords::SpokenWord& row = SpokenWords::table[pick(SpokenWords::table.size())];
            const std::vector<std::string> spelled = spellings(row.words);
            text += foldVariant(random, spelled[pick(spelled.size())]);
            break;
        }
        case 1: text += foldVariant(random, SpokenWords::mentioning[pick(SpokenWords::mentioning.size())]); break;
        default: text += ordinary[pick(ordinary.size())]; break;
        }
    }
    return text;
}

TEST(SpokenWords, ScansHoldExactlyThePatternMatchesOnTextOfTheTableWords) {
    // A fixed seed makes every run generate the same texts.
    std::mt19937 random(20260918);
    std::vector<std::size_t> found(built().size(), 0);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = spokenDictation(random);
        for (std::size_t b = 0; b < built().size(); ++b) {
            found[b] += matchesAgreeingWithWindows(built()[b], text).size();
        }
        // Stops at the first failing round so one fault does not flood the output; the match
        // counts below are then not checked.
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    // Every pattern must match often, or the comparison proves little.
    for (std::size_t b = 0; b < built().size(); ++b) {
        EXPECT_GT(found[b], 100u) << built()[b].name;
    }
}

}  // namespace
}  // namespace ovrin::TextPatterns
