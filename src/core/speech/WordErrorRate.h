#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How far a recognised text is from what was said, counted in words: the fewest substitutions,
// deletions and insertions that turn the reference into the hypothesis. Both sides are compared
// as lower-case words without punctuation, so "Go forward ten meters." and "go forward ten
// meters" are the same text.
namespace ovrin::WordErrorRate {

struct Count {
    std::size_t errors = 0;
    std::size_t referenceWords = 0;

    // Errors per reference word, in percent; 0 for an empty reference with no errors.
    double percent() const;
    Count& operator+=(const Count& other);
};

// Lower-case words, split at anything but letters, digits and apostrophes inside a word.
std::vector<std::string> words(std::string_view text);

Count count(std::string_view reference, std::string_view hypothesis);

}  // namespace ovrin::WordErrorRate
