/*
 * Derives everything the dictation page shows from one State snapshot, with each rule a pure
 * function that reads only that snapshot, so the page can recompute all of them whenever the state
 * changes. The last two functions work on live transcript text rather than State.
 * settledCharacters counts the user-visible characters that two successive transcripts share.
 * leadingBytes turns such a count back into a byte length, so a caller can split a text at the
 * settled point.
 */
#include "core/ui/DictationPageRules.h"

#include "core/text/Segmentation.h"

#include <algorithm>

namespace ovrin::dictation_page {

// Busy is checked first, so a running dictation shows its phase name even while an error is
// present.
std::string_view title(const State& state) {
    if (state.busy) return state.phase;
    if (state.failed) return tryAgainTitle;
    if (state.signedOut) return signedOutTitle;
    return readyTitle;
}

StatusLine statusLine(const State& state) {
    // The locked notice appears only while idle; any other idle state has empty text and shows the
    // shortcut hint instead.
    if (!state.busy && state.pressedWhileLocked) return {lockedStatus, false};
    if (!state.busy) return {{}, true};
    return {state.recording ? listeningStatus : finishingStatus, false};
}

// The order matters: an error turns the meter to failed only when idle, and recording is tested
// before busy so listening beats finishing.
MeterMode lineMode(const State& state) {
    if (!state.busy && state.failed) return MeterMode::failed;
    if (state.recording) return MeterMode::listening;
    if (state.busy) return MeterMode::finishing;
    // Phases are compared by exact text, so only these two names give the finished line.
    if (state.phase == donePhase || state.phase == pasteSentPhase) return MeterMode::done;
    return MeterMode::resting;
}

Notices notices(const State& state) {
    return {
        .signIn = state.signedOut,
        .shortcutTesting = state.shortcutTesting,
        .permissions = !state.shortcutTesting && state.permissionsNeeded,
        .fixture = state.fixture,
    };
}

TranscriptView transcriptView(const State& state) {
    if (state.busy) return TranscriptView::live;
    return state.hasTranscript ? TranscriptView::editor : TranscriptView::placeholder;
}

Controls controls(const State& state) {
    return {
        .primaryTitle = state.recording ? finish : recordHere,
        .primaryFinishes = state.recording,
        .primaryEnabled = !state.busy || state.recording,
        .showsCancel = state.busy,
        .showsWordCount = state.hasTranscript,
        .showsCopy = state.hasTranscript && !state.busy,
    };
}

Footnotes footnotes(const State& state) {
    return {
        .pasteSent = state.phase == pasteSentPhase && !state.hasInsertionMessage,
        .copyOriginal = !state.busy && state.hasRawTranscript,
    };
}

// The loop treats index i of the boundary list as the number of characters before that boundary,
// with index 0 as the start of the text. Example: "cafe" then "cafe" plus a combining accent:
// shared is 4 bytes, the boundaries of the new text are 0,1,2,3,6, and the loop stops at 6, so the
// result is 3 and the "e" stays unsettled.
std::size_t settledCharacters(std::string_view before, std::string_view after) {
    const auto shared = static_cast<std::size_t>(
        std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin());
    // Boundaries inside the shared bytes are the same in both texts; the last one counts only if
    // neither text carries that character on (a combining mark added or removed after it).
    const auto afterBoundaries = unicode::graphemeBoundaries(after);
    const auto beforeBoundaries = unicode::graphemeBoundaries(before);
    const auto isBoundaryOfBefore = [&](std::size_t offset) {
        // binary_search needs the boundary offsets in ascending order.
        return std::binary_search(beforeBoundaries.begin(), beforeBoundaries.end(), offset);
    };
    std::size_t settled = 0;
    for (std::size_t i = 1; i < afterBoundaries.size() && afterBoundaries[i] <= shared; ++i) {
        if (isBoundaryOfBefore(afterBoundaries[i])) settled = i;
    }
    return settled;
}

// A count past the end clamps to the last boundary; for example, "abc" with 5 gives 3.
std::size_t leadingBytes(std::string_view text, std::size_t characters) {
    const auto boundaries = unicode::graphemeBoundaries(text);
    return boundaries[std::min(characters, boundaries.size() - 1)];
}

}  // namespace ovrin::dictation_page
