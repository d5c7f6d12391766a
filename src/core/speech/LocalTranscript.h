#pragma once

#include <string>
#include <string_view>

namespace ovrin {

// The live transcript of one dictation: the settled text and the recognizer's current guess
// for what is still being said. It only merges results; it does not judge them.
struct LocalTranscript {
    std::string finalized;     // every final result so far, joined by single spaces
    std::string volatileText;  // the latest non-final result

    // Adds one recognition result (trimmed of surrounding white space): a final one joins
    // `finalized` and clears the guess; any other replaces the guess.
    void update(std::string_view result, bool isFinal);

    // The two parts joined by one space, leaving out empty ones.
    std::string text() const;

    friend bool operator==(const LocalTranscript&, const LocalTranscript&) = default;
};

}  // namespace ovrin
