#pragma once

#include <string>
#include <string_view>

// How PocketSphinx's hypotheses are shown. The decoder gives lower-case dictionary words with
// its own markers mixed in (silence, noise, filler and sentence-boundary tokens, alternative
// pronunciation numbers); a transcript should read as written text instead. It only rewrites
// the surface form: it never adds, drops or reorders a spoken word.
namespace ovrin::platform::RecognizedText {

// The words of a hypothesis still being spoken: markers removed, the pronoun "I" (and its
// contractions) in capitals, titles and abbreviations as they are written ("Mr. Smith", "etc."),
// nothing else changed.
std::string partial(std::string_view hypothesis);

// A settled stretch of speech as a sentence: as partial(), with the first letter capitalised
// and a full stop at the end unless it already ends in a sentence mark. Empty when no word is
// left.
std::string written(std::string_view hypothesis);

}  // namespace ovrin::platform::RecognizedText
