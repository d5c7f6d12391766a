#pragma once

#include "core/ui/MeterMode.h"

#include <cstddef>
#include <string_view>

namespace ovrin {

// What the dictation page shows, decided from the controller's state as plain values: its title,
// the status line, the meter's mode, which notices, controls and footnotes appear, and how much
// of a live transcript has stopped changing.
namespace dictation_page {

inline constexpr std::string_view tryAgainTitle = "Let’s try that again";
inline constexpr std::string_view signedOutTitle = "Your voice, in your words";
inline constexpr std::string_view readyTitle = "Ready when you are";

inline constexpr std::string_view listeningStatus = "Speak naturally. We’re listening.";
inline constexpr std::string_view finishingStatus = "Finishing your words…";
// The key was pressed while the screen was locked, which starts nothing.
inline constexpr std::string_view lockedStatus = "Ovrin doesn’t listen while your screen is locked. Unlock it, then hold the key again.";
// The idle status line reads: "Hold", the shortcut's keycaps, then the rest.
inline constexpr std::string_view holdBeforeKeys = "Hold";
inline constexpr std::string_view holdAfterKeys = "in any app to dictate. Double-tap for hands-free.";

inline constexpr std::string_view signInInvitation = "Sign in to dictate with your own vocabulary.";
inline constexpr std::string_view signIn = "Sign in";
inline constexpr std::string_view shortcutTestingOn = "Shortcut testing is on";
inline constexpr std::string_view finishTesting = "Finish testing";
inline constexpr std::string_view shortcutTestingCallout = "Recording with the shortcut is paused while you test.";
inline constexpr std::string_view permissionNeeded = "Ovrin needs permission to type for you";
inline constexpr std::string_view setUp = "Set up";
// The local account test: the speech still never leaves the computer.
inline constexpr std::string_view fixtureLine = "Local account API test · speech stays on this computer";

inline constexpr std::string_view recordHere = "Record here";
inline constexpr std::string_view finish = "Finish";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view recordHereTip = "Dictate onto this page instead of into another app.";
inline constexpr std::string_view wordsSuffix = " words";
inline constexpr std::string_view copy = "Copy";
inline constexpr std::string_view copied = "Copied";
inline constexpr std::string_view placeholder = "What you say lands here too.";
inline constexpr std::string_view liveTranscriptName = "Live transcript";
inline constexpr std::string_view editorName = "Dictation transcript";

inline constexpr std::string_view pasteSentLine = "Paste sent to your app. A copy stays here.";
inline constexpr std::string_view copyOriginalWording = "Copy the original wording";

// The controller's phases after which the meter shows a finished line.
inline constexpr std::string_view donePhase = "Done";
inline constexpr std::string_view pasteSentPhase = "Paste sent";

inline constexpr double copiedSeconds = 2.0;
inline constexpr double dryingSeconds = 1.4;
inline constexpr double titleFadeSeconds = 0.2;

struct State {
    std::string_view phase;
    bool busy = false;
    bool recording = false;
    bool failed = false;     // an error is present
    bool signedOut = false;  // the hosted sign-in is in use and nobody is signed in
    bool shortcutTesting = false;
    bool permissionsNeeded = false;
    bool fixture = false;
    bool hasTranscript = false;
    bool hasRawTranscript = false;
    bool hasInsertionMessage = false;
    bool pressedWhileLocked = false;
};

// Points to `state.phase` while busy, to one of the titles above otherwise.
std::string_view title(const State& state);

struct StatusLine {
    std::string_view text;  // empty when the shortcut hint is shown instead
    bool showsShortcut = false;
    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};
StatusLine statusLine(const State& state);

// An error turns the line red only once the dictation has ended: a running one keeps moving.
MeterMode lineMode(const State& state);

struct Notices {
    bool signIn = false;
    bool shortcutTesting = false;
    bool permissions = false;  // not while the shortcut is being tested: the test comes first
    bool fixture = false;
    friend bool operator==(const Notices&, const Notices&) = default;
};
Notices notices(const State& state);

enum class TranscriptView { live, editor, placeholder };
TranscriptView transcriptView(const State& state);

struct Controls {
    std::string_view primaryTitle;
    bool primaryFinishes = false;  // stops the recording instead of starting one here
    bool primaryEnabled = true;
    bool showsCancel = false;
    bool showsWordCount = false;
    bool showsCopy = false;
    friend bool operator==(const Controls&, const Controls&) = default;
};
Controls controls(const State& state);

struct Footnotes {
    bool pasteSent = false;  // the paste line, when the paste left no message of its own
    bool copyOriginal = false;
    friend bool operator==(const Footnotes&, const Footnotes&) = default;
};
Footnotes footnotes(const State& state);

// How many leading characters (as the user sees them) `after` shares with `before`: those have
// stopped changing and are shown in ink.
std::size_t settledCharacters(std::string_view before, std::string_view after);
// The byte length of the first `characters` characters of `text` (all of it when it has fewer).
std::size_t leadingBytes(std::string_view text, std::size_t characters);

}  // namespace dictation_page

}  // namespace ovrin
