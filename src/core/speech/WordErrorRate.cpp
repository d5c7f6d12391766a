/*
 * Scores a hypothesis against a reference in words. words() lower-cases and splits both texts,
 * count() runs a word-level edit distance over them, and Count::percent turns errors over
 * reference words into a rate. Counts from several texts add up with +=.
 */
#include "core/speech/WordErrorRate.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace ovrin::WordErrorRate {

double Count::percent() const {
    // An empty reference with any inserted word rates 100%, which avoids a division by zero.
    if (referenceWords == 0) return errors == 0 ? 0.0 : 100.0;
    return 100.0 * static_cast<double>(errors) / static_cast<double>(referenceWords);
}

Count& Count::operator+=(const Count& other) {
    errors += other.errors;
    referenceWords += other.referenceWords;
    return *this;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> all;
    std::string word;
    auto endWord = [&] {
        while (!word.empty() && word.back() == '\'') word.pop_back();
        if (!word.empty()) all.push_back(std::move(word));
        word.clear();
    };
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above count as word characters, so multibyte UTF-8 letters stay inside
        // their word.
        if (std::isalnum(byte) || byte >= 0x80) word += static_cast<char>(std::tolower(byte));
        else if (c == '\'' && !word.empty()) word += c;
        else endWord();
    }
    endWord();
    return all;
}

Count count(std::string_view reference, std::string_view hypothesis) {
    const auto said = words(reference);
    const auto heard = words(hypothesis);
    // One row of the edit-distance table at a time: distance[j] is the cost of turning the
    // reference words so far into the first j heard words.
    std::vector<std::size_t> distance(heard.size() + 1);
    std::iota(distance.begin(), distance.end(), std::size_t{0});
    for (std::size_t i = 1; i <= said.size(); ++i) {
        // diagonal holds the previous row's distance[j-1] before it is overwritten. For "a b"
        // against "a c", the last cell is 1, one substitution.
        std::size_t diagonal = distance[0];
        distance[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j) {
            const std::size_t above = distance[j];
            const std::size_t substitution = diagonal + (said[i - 1] == heard[j - 1] ? 0 : 1);
            distance[j] = std::min({substitution, above + 1, distance[j - 1] + 1});
            diagonal = above;
        }
    }
    return {distance.back(), said.size()};
}

}  // namespace ovrin::WordErrorRate
