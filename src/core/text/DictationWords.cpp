/*
 * Gives the word count shown to the user by delegating to the Unicode segmentation word count.
 */
#include "core/text/DictationWords.h"

#include "core/text/Segmentation.h"

namespace ovrin::DictationWords {

std::size_t count(std::string_view text) { return unicode::wordCount(text); }

}  // namespace ovrin::DictationWords
