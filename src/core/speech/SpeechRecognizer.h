#pragma once

#include "core/async/Channel.h"
#include "core/async/Task.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovrin {

// The audio layout a recognizer wants: interleaved little-endian frames.
struct SpeechAudioFormat {
    enum class Sample { int16, float32 };

    double sampleRate = 16000;
    unsigned channels = 1;
    Sample sample = Sample::int16;

    std::size_t bytesPerFrame() const { return channels * (sample == Sample::int16 ? 2u : 4u); }
    friend bool operator==(const SpeechAudioFormat&, const SpeechAudioFormat&) = default;
};

// Audio in the recognizer's format.
struct SpeechAudioBuffer {
    std::string bytes;
    std::size_t frames = 0;
};

// One recognition result: a final one settles a stretch of speech for good; a volatile one is
// the current guess for the stretch still being spoken and is replaced by the next result.
struct RecognitionResult {
    std::string text;
    bool isFinal = false;
    friend bool operator==(const RecognitionResult&, const RecognitionResult&) = default;
};

using RecognitionResults = std::shared_ptr<async::Channel<RecognitionResult>>;
using SpeechInput = std::shared_ptr<async::Channel<SpeechAudioBuffer>>;

// A model the recognizer still has to fetch before it can run.
class ModelInstallation {
public:
    virtual ~ModelInstallation() = default;
    virtual async::Task<void> downloadAndInstall() = 0;
};

// One listening session of a streaming recognizer: the transcriber (which turns speech into
// results) and the analyzer (which takes audio and drives it) of one dictation. Every operation
// is called from the main executor.
class SpeechAnalyzer {
public:
    virtual ~SpeechAnalyzer() = default;

    // Every result of the session, in order. Ends after finalizing, or with an error.
    virtual RecognitionResults results() = 0;

    // The format the recognizer takes best; nothing when it has none for this session.
    virtual async::Task<std::optional<SpeechAudioFormat>> bestAvailableAudioFormat() = 0;

    // Loads what analysis needs; audio may already be queued while this runs.
    virtual async::Task<void> prepareToAnalyze(SpeechAudioFormat format) = 0;

    // Analyses the input as it arrives; returns once the input has ended and all of it was taken.
    virtual async::Task<void> analyzeSequence(SpeechInput input) = 0;

    // Settles everything analysed so far as final results, then ends the results.
    virtual async::Task<void> finalizeAndFinishThroughEndOfInput() = 0;

    // Drops everything and stops at once.
    virtual async::Task<void> cancelAndFinishNow() = 0;
};

// An on-device streaming speech recognizer.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    // Whether recognition can run on this computer at all.
    virtual bool isAvailable() = 0;

    // The supported locale that is equivalent to `locale`, if any.
    virtual async::Task<std::optional<std::string>> supportedLocale(std::string locale) = 0;

    // A session for a supported locale that reports volatile results while speech goes on and
    // final ones as stretches of speech settle.
    virtual std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const std::string& locale) = 0;

    // What has to be fetched before the locale's model can run; null when nothing.
    virtual std::shared_ptr<ModelInstallation> installationRequest(const std::string& locale) = 0;

    // The user's vocabulary, for the sessions made from now on: terms the recognizer should be
    // able to hear even when its model lacks them. A recognizer that cannot use it ignores it.
    virtual void useVocabulary(std::vector<std::string> terms) { (void)terms; }

    // Readies the model and the vocabulary for the next session in the background, so that its
    // audio does not wait for them. Never blocks.
    virtual void prepareAhead() {}
};

}  // namespace ovrin
