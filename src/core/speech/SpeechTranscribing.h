#pragma once

#include "core/async/Task.h"
#include "core/speech/AudioCapturing.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovrin {

// The speech component as the dictation controller sees it. A fresh one serves each dictation:
// prepare, transcribe one chunk stream, cancel. Every operation and callback runs on the main
// executor.
class SpeechTranscribing {
public:
    using StatusHandler = std::function<void(const std::string& status)>;
    using PartialHandler = std::function<void(const std::string& transcript)>;
    // May throw; its error fails prepare().
    using ReadyHandler = std::function<void()>;

    virtual ~SpeechTranscribing() = default;

    // Gets the recognizer ready for `locale` (the controller asks for "en-US"). `onStatus`
    // receives progress texts for the user, `onPartial` the whole transcript so far after every
    // recognition result, and `onReadyForAudio` is called once, as soon as audio may flow.
    virtual async::Task<void> prepare(std::string locale, StatusHandler onStatus, PartialHandler onPartial,
                                      ReadyHandler onReadyForAudio) = 0;

    // Feeds every chunk of the stream and returns the final text once the stream has ended and
    // the recognizer has finished. No time limit of its own.
    virtual async::Task<std::string> transcribe(ChunkStream chunks) = 0;

    // Stops everything at once. Never fails; may be awaited from another task.
    virtual async::Task<void> cancel() = 0;

    // The user's vocabulary for this dictation, given before prepare(); a component that cannot
    // use it ignores it.
    virtual void useVocabulary(std::vector<std::string> terms) { (void)terms; }

    // What the user should know about how the last final text was made, read after transcribe()
    // returned it; nothing when there is nothing to say.
    virtual std::optional<std::string> finalNotice() const { return std::nullopt; }

protected:
    SpeechTranscribing() = default;
    SpeechTranscribing(const SpeechTranscribing&) = delete;
    SpeechTranscribing& operator=(const SpeechTranscribing&) = delete;
};

}  // namespace ovrin
