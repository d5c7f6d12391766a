#pragma once

#include <cstddef>
#include <string_view>

// The word count shown to the user. Punctuation, symbols and whitespace are not words.
namespace ovrin::DictationWords {

std::size_t count(std::string_view text);

}  // namespace ovrin::DictationWords
