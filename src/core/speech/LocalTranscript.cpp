/*
 * Merges recognition results into a running transcript: final ones accumulate, and the latest
 * guess is shown after them.
 */
#include "core/speech/LocalTranscript.h"

#include "core/text/Unicode.h"

namespace ovrin {

namespace {

std::string joined(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + " " + second;
}

}  // namespace

void LocalTranscript::update(std::string_view result, bool isFinal) {
    std::string text = unicode::trimmed(result);
    if (isFinal) {
        // E.g. finalized "hello" and guess "wor", then final "world": text() goes from "hello wor"
        // to "hello world".
        finalized = joined(finalized, text);
        volatileText.clear();
    } else {
        volatileText = std::move(text);
    }
}

std::string LocalTranscript::text() const { return joined(finalized, volatileText); }

}  // namespace ovrin
