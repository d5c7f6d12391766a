/*
 * Checks the dictation page's rules, each a free function from one State value to what the page
 * shows: title, status line, meter mode, notices, control states, transcript view and footnotes.
 * The idle, recording and finishing helpers build the base states, and each case flips single
 * flags on them to show which condition wins when several hold. The file also covers the
 * character-aware text helpers settledCharacters and leadingBytes, and the key names shown for
 * each shortcut choice.
 */
#include "core/ui/DictationPageRules.h"
#include "core/ui/ShortcutKeycaps.h"

#include "core/dictation/DictationTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ovrin;
using namespace ovrin::dictation_page;

namespace {

// Idle leaves busy off, so its phase is free text; recording sets busy and recording, finishing
// sets busy only.
State idle(std::string_view phase = "Ready") { return State{.phase = phase}; }
State recording() { return State{.phase = "Listening", .busy = true, .recording = true}; }
State finishing() { return State{.phase = "Finishing…", .busy = true}; }

TEST(DictationPageRules, TitleSaysWhatDictationDoesFirstMatchWinning) {
    struct Case {
        const char* name;
        State state;
        std::string_view expected;
    };
    auto failed = idle("Couldn’t finish");
    failed.failed = true;
    auto signedOut = idle();
    signedOut.signedOut = true;
    auto failedSignedOut = signedOut;
    failedSignedOut.failed = true;
    auto busyWithError = recording();
    busyWithError.failed = true;
    busyWithError.signedOut = true;
    // Precedence traced by the cases: a busy state shows its phase even with failed and signedOut
    // set, then failed beats signedOut, then the signed-out title, then the idle title.
    const std::vector<Case> cases = {
        {"idle", idle(), "Ready when you are"},
        {"recording shows the phase", recording(), "Listening"},
        {"busy wins over an error", busyWithError, "Listening"},
        {"an error", failed, "Let’s try that again"},
        {"an error wins over signed out", failedSignedOut, "Let’s try that again"},
        {"signed out", signedOut, "Your voice, in your words"},
    };
    for (const auto& c : cases) EXPECT_EQ(title(c.state), c.expected) << c.name;
}

TEST(DictationPageRules, StatusLineNamesTheShortcutOnlyWhenIdle) {
    // The flag in StatusLine is true only in the idle case, where the text is empty.
    EXPECT_EQ(statusLine(idle()), (StatusLine{"", true}));
    EXPECT_EQ(statusLine(recording()), (StatusLine{"Speak naturally. We’re listening.", false}));
    EXPECT_EQ(statusLine(finishing()), (StatusLine{"Finishing your words…", false}));
}

TEST(DictationPageRules, AKeyPressedWhileLockedIsExplainedUntilADictationRuns) {
    auto afterLockedPress = idle();
    afterLockedPress.pressedWhileLocked = true;
    EXPECT_EQ(statusLine(afterLockedPress),
              (StatusLine{"Ovrin doesn’t listen while your screen is locked. Unlock it, then hold the key again.", false}));
    auto dictating = recording();
    dictating.pressedWhileLocked = true;
    // pressedWhileLocked only changes the idle status line; while recording the line is the same
    // as without it.
    EXPECT_EQ(statusLine(dictating), statusLine(recording()));
}

TEST(DictationPageRules, LineModeFailsOnlyOnceTheDictationHasEnded) {
    struct Case {
        const char* name;
        State state;
        MeterMode expected;
    };
    auto recordingWithError = recording();
    recordingWithError.failed = true;
    auto finishingWithError = finishing();
    finishingWithError.failed = true;
    auto failed = idle("Done");
    failed.failed = true;
    // While busy, failed is ignored: recording reads listening and anything else busy reads
    // finishing. Once idle, failed wins; then the phase text decides, with the done and paste-sent
    // phases giving done and any other phase resting.
    const std::vector<Case> cases = {
        {"resting", idle(), MeterMode::resting},
        {"recording", recording(), MeterMode::listening},
        {"an error while recording keeps listening", recordingWithError, MeterMode::listening},
        {"finishing", finishing(), MeterMode::finishing},
        {"an error while finishing keeps finishing", finishingWithError, MeterMode::finishing},
        {"an error once idle", failed, MeterMode::failed},
        {"done", idle("Done"), MeterMode::done},
        {"paste sent", idle("Paste sent"), MeterMode::done},
        {"cancelled rests", idle("Cancelled"), MeterMode::resting},
        {"nothing heard rests", idle("No speech detected"), MeterMode::resting},
    };
    for (const auto& c : cases) EXPECT_EQ(lineMode(c.state), c.expected) << c.name;
}

TEST(DictationPageRules, TheFinishedPhasesAreTheControllersOwn) {
    // lineMode picks done by comparing the phase string, so these constants have to stay equal to
    // the texts DictationTexts holds.
    EXPECT_EQ(donePhase, DictationTexts::done);
    EXPECT_EQ(pasteSentPhase, DictationTexts::pasteSent);
}

TEST(DictationPageRules, NoticesShowWhenTheirConditionHoldsAndTheShortcutTestHidesPermissions) {
    auto all = idle();
    all.signedOut = all.shortcutTesting = all.permissionsNeeded = all.fixture = true;
    // Notices is compared by position; its third field is the permissions notice, which stays off
    // whenever shortcutTesting is set even though permissionsNeeded is.
    EXPECT_EQ(notices(all), (Notices{true, true, false, true}));
    auto permissions = idle();
    permissions.permissionsNeeded = true;
    EXPECT_EQ(notices(permissions), (Notices{false, false, true, false}));
    EXPECT_EQ(notices(idle()), Notices{});
}

TEST(DictationPageRules, ControlsFollowTheDictation) {
    struct Case {
        const char* name;
        State state;
        Controls expected;
    };
    auto idleWithText = idle("Done");
    idleWithText.hasTranscript = true;
    auto recordingWithText = recording();
    recordingWithText.hasTranscript = true;
    auto finishingWithText = finishing();
    finishingWithText.hasTranscript = true;
    // Controls is compared by position: the title is Finish only while recording, the second flag
    // is on only while recording, the third is off only while finishing, the fourth is on whenever
    // busy, the fifth follows hasTranscript, and the last is on only for an idle page that has
    // text.
    const std::vector<Case> cases = {
        {"idle and empty", idle(), {"Record here", false, true, false, false, false}},
        {"idle with a result", idleWithText, {"Record here", false, true, false, true, true}},
        {"recording", recordingWithText, {"Finish", true, true, true, true, false}},
        {"finishing: nothing to finish, cancel stays",
         finishingWithText,
         {"Record here", false, false, true, true, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(controls(c.state), c.expected) << c.name;
}

TEST(DictationPageRules, TranscriptIsLiveWhileBusyEditableWhenDoneAndAPlaceholderWhenEmpty) {
    auto withText = idle();
    withText.hasTranscript = true;
    // Busy gives the live view even with no text; idle pages then pick the editor or the
    // placeholder by hasTranscript.
    EXPECT_EQ(transcriptView(recording()), TranscriptView::live);
    EXPECT_EQ(transcriptView(withText), TranscriptView::editor);
    EXPECT_EQ(transcriptView(idle()), TranscriptView::placeholder);
}

TEST(DictationPageRules, FootnotesSayPasteSentWithoutAMessageAndOfferTheOriginalWhenIdle) {
    auto pasted = idle("Paste sent");
    // pasteSent needs the paste-sent phase and no insertion message; copyOriginal needs a raw
    // transcript and a page that is not busy.
    EXPECT_TRUE(footnotes(pasted).pasteSent);
    pasted.hasInsertionMessage = true;
    EXPECT_FALSE(footnotes(pasted).pasteSent);
    auto raw = idle("Done");
    raw.hasRawTranscript = true;
    EXPECT_TRUE(footnotes(raw).copyOriginal);
    raw.busy = true;
    EXPECT_FALSE(footnotes(raw).copyOriginal);
}

TEST(DictationPageRules, SettledCharactersAreTheUnchangedLeadingCharacters) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::size_t expected;
    };
    // The count is in characters, not bytes, and stops at the first character that differs: "Meet
    // Jon " against "Meet Jon at noon" keeps all 9, while a changed third character leaves 2. A
    // letter that gains or loses a combining mark counts as changed, so "cafe" settles only 3.
    const std::vector<Case> cases = {
        {"a text that grows keeps its 9", "Meet Jon ", "Meet Jon at noon", 9},
        {"a rewrite of the third character leaves 2", "Meet Jon ", "Me t Jon at noon", 2},
        {"a shorter text settles no more than its length", "Meet Jon at noon", "Meet", 4},
        {"from nothing", "", "Meet", 0},
        {"to nothing", "Meet", "", 0},
        // "é" as e + combining acute is one character, three bytes.
        {"accented letters count once", "caf\xC3\xA9 ol\xC3\xA9", "caf\xC3\xA9 ole", 7},
        {"a combining mark added to the last shared letter unsettles it", "cafe", "cafe\xCC\x81s", 3},
        {"a combining mark removed unsettles it", "cafe\xCC\x81", "cafe", 3},
        // Two flags are two characters of four code points each.
        {"flags", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
         "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xB0", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(settledCharacters(c.before, c.after), c.expected) << c.name;
}

TEST(DictationPageRules, LeadingBytesCutBetweenCharacters) {
    const std::string text = "cafe\xCC\x81 ok";
    // leadingBytes turns a character count into a byte offset that never splits a character: here
    // 4 characters end at byte 6 because the fourth carries a two-byte combining mark, and a count
    // past the end gives the whole length.
    EXPECT_EQ(leadingBytes(text, 0), 0u);
    EXPECT_EQ(leadingBytes(text, 3), 3u);
    EXPECT_EQ(leadingBytes(text, 4), 6u);
    EXPECT_EQ(leadingBytes(text, 40), text.size());
    EXPECT_EQ(leadingBytes("", 3), 0u);
}

}  // namespace

namespace {

TEST(ShortcutKeycaps, NameTheKeysAsLinuxKeyboardsPrintThem) {
    using Caps = std::vector<std::string_view>;
    // A chord choice yields one entry per key, a single-key choice one entry.
    EXPECT_EQ(shortcutKeycaps(ShortcutChoice::fn), Caps{"fn"});
    EXPECT_EQ(shortcutKeycaps(ShortcutChoice::rightOption), Caps{"right alt"});
    EXPECT_EQ(shortcutKeycaps(ShortcutChoice::controlOptionSpace), (Caps{"control", "alt", "space"}));
}

}  // namespace
