/*
 * Runs one streaming recognition on the main executor. prepare() checks the locale, makes the
 * analyzer, starts a reader task that folds its results into a LocalTranscript, installs the model
 * when asked to and picks the audio format. transcribe() converts chunks into a bounded input
 * channel that a spawned analysis task consumes, while a watcher notes a failing reader; cancel()
 * tears all of it down. RunningTask lets several coroutines await one spawned task, and failure_
 * carries the first background error to the feeding loop, which checks it before every chunk.
 */
#include "core/speech/LocalSpeech.h"

#include "core/async/Completion.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/speech/LocalTranscript.h"
#include "core/speech/SpeechTexts.h"

#include <vector>

namespace ovrin {

using async::Result;
using async::Task;

namespace {

DictationFailure failure(std::string_view text) { return DictationFailure::message(std::string(text)); }

// The outcome of a spawned task that any number of tasks may wait for, each for as long as it
// is not cancelled itself. Used on one executor only, so it needs no lock.
template <typename T>
struct RunningTask {
    // Kept so the task producing the outcome can be cancelled.
    async::TaskHandle<void> handle;
    std::optional<Result<T>> outcome;
    std::vector<async::Resolver<T>> waiters;

    // Waiters are moved out before delivery, so the list is empty once settled and later awaiters
    // go straight through deliver.
    void settle(Result<T> result) {
        outcome.emplace(std::move(result));
        for (auto& waiter : std::exchange(waiters, {})) deliver(waiter);
    }
    void deliver(const async::Resolver<T>& waiter) const {
        if (outcome->hasValue()) waiter.resolve(outcome->value());
        else waiter.reject(outcome->error());
    }
};

// Turns the task's value or exception into a Result, so the spawned task itself never throws and
// every waiter sees the same outcome.
template <typename T>
Task<void> runAndSettle(Task<T> task, std::shared_ptr<RunningTask<T>> running) {
    std::optional<Result<T>> result;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result.emplace(Result<T>::success());
        } else {
            auto value = co_await std::move(task);
            result.emplace(Result<T>::success(std::move(value)));
        }
    } catch (...) {
        result.emplace(Result<T>::failure(std::current_exception()));
    }
    running->settle(std::move(*result));
}

template <typename T>
std::shared_ptr<RunningTask<T>> start(async::Executor& executor, Task<T> task,
                                      std::shared_ptr<RunningTask<T>> running) {
    running->handle = async::spawn(executor, runAndSettle<T>(std::move(task), running));
    return running;
}

template <typename T>
Task<T> outcomeOf(std::shared_ptr<RunningTask<T>> running) {
    auto wait = [running](async::Resolver<T> resolver) {
        if (running->outcome) running->deliver(resolver);
        else running->waiters.push_back(std::move(resolver));
    };
    co_return co_await async::fromCallback<T>(wait);
}

// Reads every result of the session into a transcript, reporting it after each one.
Task<std::string> consumeResults(RecognitionResults results, SpeechTranscribing::PartialHandler onPartial) {
    auto& task = co_await async::thisTask();
    LocalTranscript transcript;
    while (true) {
        auto result = co_await results->next();
        if (!result) break;
        // Checked after next() so a reader cancelled while waiting stops before touching the
        // transcript or calling onPartial.
        task.throwIfCancelled();
        transcript.update(result->text, result->isFinal);
        if (onPartial) onPartial(transcript.text());
    }
    co_return transcript.text();
}

// Only the first error is kept; later ones leave it untouched.
void record(std::exception_ptr& failure, std::exception_ptr error) {
    if (!failure) failure = std::move(error);
}

Task<void> analyze(std::shared_ptr<SpeechAnalyzer> analyzer, SpeechInput input,
                   std::shared_ptr<std::exception_ptr> failure) {
    try {
        co_await analyzer->analyzeSequence(input);
    } catch (...) {
        record(*failure, std::current_exception());
        // Recorded for transcribe() and rethrown so the analysis task's own outcome is a failure
        // too.
        throw;
    }
}

}  // namespace

struct LocalSpeech::Running : RunningTask<std::string> {};

namespace {

// Notices a failed results reader while chunks are still flowing.
Task<void> watch(std::shared_ptr<LocalSpeech::Running> reader, std::shared_ptr<std::exception_ptr> failure) {
    auto& task = co_await async::thisTask();
    std::shared_ptr<RunningTask<std::string>> running = reader;
    try {
        co_await outcomeOf(running);
    } catch (...) {
        // Being told to stop watching is not the reader failing.
        if (!task.isCancelled()) record(*failure, std::current_exception());
    }
}

}  // namespace

LocalSpeech::LocalSpeech(std::shared_ptr<SpeechRecognizer> recognizer, ResamplerFactory makeResampler)
    : recognizer_(std::move(recognizer)), makeResampler_(std::move(makeResampler)) {}

// Fails the input with a cancellation so an analysis reading it gets an error instead of waiting,
// and stops the reader task.
LocalSpeech::~LocalSpeech() {
    if (input_) input_->fail(std::make_exception_ptr(CancellationError()));
    if (consumeResults_) consumeResults_->handle.cancel();
}

void LocalSpeech::useVocabulary(std::vector<std::string> terms) { recognizer_->useVocabulary(std::move(terms)); }

Task<void> LocalSpeech::prepare(std::string locale, StatusHandler onStatus, PartialHandler onPartial,
                                ReadyHandler onReadyForAudio) {
    auto& task = co_await async::thisTask();
    task.throwIfCancelled();
    *failure_ = nullptr;

    if (!recognizer_->isAvailable()) throw failure(SpeechTexts::recognitionUnavailable);
    auto supported = co_await recognizer_->supportedLocale(locale);
    if (!supported) throw failure(SpeechTexts::recognitionUnavailable);
    task.throwIfCancelled();

    auto analyzer = recognizer_->makeAnalyzer(*supported);
    // A reader from an earlier prepare() belongs to the old analyzer and is cancelled before the
    // new one replaces it.
    if (consumeResults_) consumeResults_->handle.cancel();
    auto reader = std::make_shared<Running>();
    // The reader starts before any model installation, so results are read from the moment the
    // analyzer exists.
    start<std::string>(task.executor(), consumeResults(analyzer->results(), std::move(onPartial)), reader);
    consumeResults_ = reader;
    analyzer_ = analyzer;

    if (auto installation = recognizer_->installationRequest(*supported)) {
        if (onStatus) onStatus(std::string(SpeechTexts::downloadingModel));
        co_await installation->downloadAndInstall();
    }

    task.throwIfCancelled();
    auto format = co_await analyzer->bestAvailableAudioFormat();
    std::optional<SpeechAudioConverter> converter;
    if (format) converter = SpeechAudioConverter::make(*format, makeResampler_);
    // No format, or no converter from the 16 kHz int16 chunks to it, ends preparation here.
    if (!converter) throw failure(SpeechTexts::cannotPrepareRecognizerFormat);
    converter_ = std::move(converter);
    format_ = format;

    task.throwIfCancelled();
    // Capture may start now, while the recognizer warms up: its chunks wait in the stream.
    if (onReadyForAudio) onReadyForAudio();

    SpeechAudioFormat chosen = *format;
    co_await analyzer->prepareToAnalyze(chosen);
    task.throwIfCancelled();
}

Task<std::string> LocalSpeech::transcribe(ChunkStream chunks) {
    // Requires a successful prepare(); after cancel() all three are empty.
    if (!analyzer_ || !consumeResults_ || !format_) throw failure(SpeechTexts::notPrepared);

    auto& task = co_await async::thisTask();
    auto& executor = task.executor();
    // Bounded in frames of the recognizer's format: 40 s at 16000 Hz is 640,000 frames.
    const auto inputFrames = static_cast<std::size_t>(static_cast<double>(inputSeconds) * format_->sampleRate);
    auto input = async::Channel<SpeechAudioBuffer>::make(inputFrames,
                                                         [](const SpeechAudioBuffer& buffer) { return buffer.frames; });
    input_ = input;
    auto analyzer = analyzer_;
    std::shared_ptr<RunningTask<std::string>> reader = consumeResults_;
    // The analysis consumes the input while the loop below feeds it; both it and the watcher
    // record their first error in failure_.
    auto analysis = start<void>(executor, analyze(analyzer, input, failure_), std::make_shared<RunningTask<void>>());
    auto watcher = async::spawn(executor, watch(consumeResults_, failure_));

    std::string text;
    std::exception_ptr error;
    try {
        while (true) {
            auto chunk = co_await chunks->next();
            if (!chunk) break;
            task.throwIfCancelled();
            // A failure of the analysis or the reader stops feeding at the next chunk instead of
            // after the whole capture.
            if (*failure_) std::rethrow_exception(*failure_);
            if (!converter_ || !format_) throw failure(SpeechTexts::cannotConvertMicrophoneAudio);
            auto buffer = converter_->convert(*chunk);
            // A conversion can yield no frames while the resampler fills up; there is nothing to
            // send.
            if (buffer.frames == 0) continue;
            if (!input->send(std::move(buffer))) {
                // An ended channel means the recognizer stopped taking input; otherwise the
                // channel is full.
                if (input->isEnded()) throw failure(SpeechTexts::recognitionStopped);
                throw failure(SpeechTexts::recognitionFellBehind);
            }
        }
        // Normal end: close the input, wait for the analysis to drain it, have the recognizer
        // finalize, then take the reader's complete transcript.
        input->finish();
        co_await outcomeOf(analysis);
        task.throwIfCancelled();
        co_await analyzer->finalizeAndFinishThroughEndOfInput();
        text = co_await outcomeOf(reader);
    } catch (...) {
        error = std::current_exception();
    }

    // On any error everything is torn down, the analyzer included, so another prepare() is needed
    // before the next transcribe().
    if (error) co_await cancel();
    analysis->handle.cancel();
    watcher.cancel();
    input->finish();
    // cancel() may already have cleared input_ or another transcribe() replaced it; only this
    // call's channel is forgotten.
    if (input_ == input) input_.reset();
    if (error) std::rethrow_exception(error);
    co_return text;
}

Task<void> LocalSpeech::cancel() {
    if (input_) {
        input_->fail(std::make_exception_ptr(CancellationError()));
        input_.reset();
    }
    if (consumeResults_) {
        consumeResults_->handle.cancel();
        consumeResults_.reset();
    }
    // State is cleared before the await, so the object reads as unprepared while the recognizer
    // shuts down.
    auto analyzer = std::exchange(analyzer_, nullptr);
    converter_.reset();
    format_.reset();
    if (!analyzer) co_return;
    try {
        co_await analyzer->cancelAndFinishNow();
    } catch (...) {
        // Cancelling never fails: whatever the recognizer says while stopping is of no use.
    }
}

}  // namespace ovrin
