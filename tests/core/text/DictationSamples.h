/*
 * Supplies word, phrase and separator pools and a generator that strings them into random
 * dictation for the oracle tests. For each step, dictation either echoes the last one to four
 * words or appends a separator followed by a recased word or phrase. Each pool is a function-local
 * static, built once and shared by reference. Every draw uses the caller's engine, so the output
 * depends only on its seed and the order of calls.
 */
#pragma once

// Generated dictation for the tests that check a fast rule against its plain version: the
// cleanup patterns' own words and phrases, odd spacing, case variants that fold to ASCII
// (ſ, K, ﬁ, ß), characters that \b treats specially, numbers and currency signs, and now and
// then a repetition of the last few words. Seeded by the caller, so a failure reproduces.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace ovrin::testing_samples {

// Picked uniformly by index, so each entry, including the separate digit and word forms of a
// number, is equally likely.
inline const std::vector<std::string>& words() {
    static const std::vector<std::string> list = {
        // markers and fillers
        "one",
        "two",
        "three",
        "four",
        "five",
        "six",
        "seven",
        "eight",
        "nine",
        "ten",
        "10",
        "1",
        "2",
        "3",
        "9",
        "11",
        "for",
        "first",
        "firstly",
        "second",
        "secondly",
        "third",
        "thirdly",
        "fourth",
        "fifth",
        "tenth",
        "eighth",
        "ninth",
        "and",
        "then",
        "so",
        "okay",
        "ok",
        "well",
        "next",
        "finally",
        "number",
        "item",
        "step",
        "point",
        "we",
        "i",
        "you",
        "they",
        "he",
        "she",
        "it",
        // cues and controls
        "um",
        "uh",
        "erm",
        "er",
        "actually",
        "no",
        "sorry",
        "instead",
        "mean",
        "make",
        "that",
        "new",
        "paragraph",
        "line",
        "comma",
        "period",
        "question",
        "mark",
        "exclamation",
        "quote",
        "end",
        "separately",
        // list requests
        "shopping",
        "packing",
        "todo",
        "to-do",
        "task",
        "list",
        "here",
        "are",
        "need",
        "things",
        "items",
        "tasks",
        "steps",
        "to",
        "pack",
        "buy",
        "do",
        "my",
        "our",
        "requirements",
        "options",
        "include",
        "words",
        "word",
        "phrase",
        "literally",
        "called",
        "named",
        "send",
        // ordinary and awkward words
        "the",
        "a",
        "don't",
        "it's",
        "'tis",
        "someone",
        "often",
        "her",
        "never",
        "x_y",
        "café",
        "cafe\u0301",
        "\uFB01rst",
        "\u017Fo",
        "o\u212Aay",
        "stra\u00DFe",
        "STRASSE",
        "\u0130tem",
        "\u0131tem",
        "\uFB06ep",
        "\u0663",
        "\u2160",
        "\u0345one",
        "Zo\u00EB",
        "\U0001F600",
        "so\u200Dso",
        "\uFF9Eone",
        // numbers, signs and currencies
        "3.5",
        "-4",
        "+2",
        "\u22127",
        "50%",
        "50 %",
        "1/2",
        "12:30",
        "1,000",
        "$",
        "\u20AC",
        "\u00A3",
        "\u00A55",
        "x9",
        "9x",
        "gonna",
        "gonna'",
        "don'tx",
        "'don't",
        "i'm",
        "can't",
        "won't",
        "let's",
        "we\u2019re",
        "I\u2019VE",
        "wanna",
        "isn't",
    };
    return list;
}

// Whole phrases that the patterns look for, so that every pattern matches now and then.
inline const std::vector<std::string>& phrases() {
    // A phrase is recased and appended as one said entry, so an echo can repeat a whole phrase.
    static const std::vector<std::string> list = {
        "here are the",
        "we need all",
        "shopping list",
        "to-do list",
        "my tasks are",
        "our options include",
        "things to buy",
        "items to do",
        "the word comma",
        "literally new line",
        "called  period",
        "phrase question mark",
        "named new paragraph",
        "no, sorry",
        "no make that",
        "i mean",
        "and then",
        "number two:",
        "item three,",
        "step four.",
    };
    return list;
}

inline const std::vector<std::string>& separators() {
    // Picked uniformly, so the plain space, listed four times among 39 entries, is the most
    // common. The empty entry glues a word to the one before it, and entries starting with a
    // newline imitate list lines.
    static const std::vector<std::string> list = {
        " ",   " ",  " ",      " ",      ", ",    ", ",     ". ",        ": ",     "; ",   "! ",
        "? ",  "\n", "\n\n",   "  ",     "\t",    "\u00A0", "\u2028",    "\u0085", ",",    ".",
        ":",   "-",  "\u200D", "\u0301", "'",     "\"",     "\u201C",    "\u201D", "(",    "",
        ",  ", " ,", "\r\n",   "\u00AD", "\n1. ", "\n- ",   "\n\u2022 ", "\n 2) ", "\n* ",
    };
    return list;
}

inline std::string recased(std::mt19937& random, const std::string& word) {
    // Styles 0 to 6 leave the word alone, 7 upper-cases every ASCII letter, 8 only a letter at
    // index 0, and 9 flips a coin per letter.
    const int style = std::uniform_int_distribution<int>(0, 9)(random);
    std::string out = word;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        // Only ASCII a to z change. Bytes of multi-byte characters fall outside that range whether
        // char is signed or not, so "café" becomes "CAFé" under style 7.
        if (c < 'a' || c > 'z') {
            continue;
        }
        const bool upper = style == 7 || (style == 8 && i == 0) ||
            (style == 9 && std::uniform_int_distribution<int>(0, 1)(random) == 1);
        if (upper) {
            out[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Dictation-like text: words and separators, sometimes repeating the last few words.
inline std::string dictation(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> pickWord(0, words().size() - 1);
    std::uniform_int_distribution<std::size_t> pickSeparator(0, separators().size() - 1);
    // Each step adds one word or one echo, so an echo-heavy run can hold more than 40 words.
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 40)(random);
    std::vector<std::string> said;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // Needs at least two said words; then one step in ten repeats the last 1 to 4 words,
        // capped by how many exist, each preceded by a single space.
        if (said.size() >= 2 && std::uniform_int_distribution<int>(0, 9)(random) == 0) {
            const std::size_t back =
                std::uniform_int_distribution<std::size_t>(1, std::min<std::size_t>(4, said.size()))(random);
            // end is fixed before the loop because the repeated words are pushed onto said, which
            // would otherwise keep growing ahead of j.
            for (std::size_t j = said.size() - back, end = said.size(); j < end; ++j) {
                text += " " + said[j];
                said.push_back(said[j]);
            }
            continue;
        }
        // One word in eight is a whole phrase.
        const bool phrase = std::uniform_int_distribution<int>(0, 7)(random) == 0;
        const std::string word =
            recased(random,
                    phrase ? phrases()[std::uniform_int_distribution<std::size_t>(0, phrases().size() - 1)(random)]
                           : words()[pickWord(random)]);
        // The separator comes before each word, so text can begin with punctuation or a newline.
        text += separators()[pickSeparator(random)] + word;
        said.push_back(word);
    }
    // Half the time the text also ends with a separator.
    if (std::uniform_int_distribution<int>(0, 1)(random) == 1) {
        text += separators()[pickSeparator(random)];
    }
    return text;
}

}  // namespace ovrin::testing_samples
