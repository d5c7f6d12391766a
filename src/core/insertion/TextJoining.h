#pragma once

#include <string>
#include <string_view>
#include <vector>

// How a dictation joins the text already in a field, so that it reads as if typed there: a space
// between it and the word before the caret, and a sentence continued in lower case. Pure; the
// field's own text is never changed, only the dictation. Safe on any thread.
namespace ovrin::TextJoining {

// `dictated` as it should be pasted after `before`, the field's text up to the caret (or the
// start of the selection it replaces). A space goes in front when the character before the caret
// is neither whitespace nor an opening bracket or quote, and the dictation does not start with
// closing punctuation. When the caret is mid-sentence (not after . ! ? … or a colon, not after an
// opening quote, not at the start of the field or a line), a first word written with a capital
// only because it began the dictation is lowered; words in `ownCapitals` ("I", a vocabulary
// term, a name the recognizer capitalised) and words with a capital further in ("iPhone",
// "NASA") keep theirs.
std::string joined(std::string_view before, std::string_view dictated, const std::vector<std::string>& ownCapitals);

// The words a dictation capitalises in their own right: the vocabulary's terms, and every word
// the recognizer wrote with a capital in `spoken` (its words before cleanup).
std::vector<std::string> ownCapitals(std::string_view spoken, std::vector<std::string> terms);

}  // namespace ovrin::TextJoining
