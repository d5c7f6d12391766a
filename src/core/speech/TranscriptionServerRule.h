#pragma once

#include "core/async/Executor.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a dictation's final text is chosen when a local transcription server may improve on the
// live recognizer: how long the server may take, what it is asked, and whose text wins.
namespace ovrin::transcription_server {

// The longest the server may take for a recording: a start-up allowance plus a share of the
// recording's length, never more than `cap`. The cap stays under the controller's limit for
// finishing a dictation, so a slow server costs the user its wait and never the dictation.
struct AnswerLimit {
    async::Duration base = async::seconds(2);
    double perRecordedSecond = 0.5;
    async::Duration cap = async::seconds(12);

    async::Duration forRecording(double recordedSeconds) const;
};

enum class Outcome { answered, timedOut, failed };

struct ServerAnswer {
    Outcome outcome = Outcome::failed;
    std::string text;  // what the server said, when it answered
};

struct FinalText {
    std::string text;
    // A footnote for the user when the server's text was not used.
    std::optional<std::string> notice;
    friend bool operator==(const FinalText&, const FinalText&) = default;
};

// The server's text as written text: surrounding and repeated white space (whisper starts each
// segment with a space and may break lines) and bracketed event markers such as
// "[BLANK_AUDIO]" or "[MUSIC]" removed.
std::string writtenText(std::string_view serverText);

// The server's text when it answered with words; otherwise the recognizer's, with a footnote
// saying why. A server that heard nothing where the recognizer heard words loses too: dropping
// words is worse than keeping a less accurate reading of them.
FinalText finalText(std::string recognizerText, const ServerAnswer& answer);

// The vocabulary as the server's prompt: the terms, trimmed, without repeats, comma-separated,
// as many whole terms as fit in `maximumLength` bytes (whisper reads only the prompt's last
// couple of hundred tokens).
std::string prompt(const std::vector<std::string>& terms, std::size_t maximumLength = 800);

}  // namespace ovrin::transcription_server
