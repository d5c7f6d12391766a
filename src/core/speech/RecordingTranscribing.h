#pragma once

#include "core/async/Executor.h"
#include "core/async/Task.h"

#include <stdexcept>
#include <string>

namespace ovrin {

// Why a transcription server gave no text: an error status, an answer that is not one, or no
// answer. For the diagnostic log; the user reads a fixed footnote instead.
class TranscriptionServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A transcriber of whole recordings, such as a speech-to-text server on this computer.
class RecordingTranscribing {
public:
    virtual ~RecordingTranscribing() = default;

    // The text of `wavFile` (a 16 kHz mono 16-bit WAV file). `prompt` lists words the speaker
    // is likely to use. Gives up after `limit`. Throws TranscriptionServerError, HttpError, or
    // the cancellation error when the awaiting task is cancelled.
    virtual async::Task<std::string> transcribe(std::string wavFile, std::string prompt, async::Duration limit) = 0;
};

}  // namespace ovrin
