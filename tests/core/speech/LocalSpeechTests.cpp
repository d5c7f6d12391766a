/*
 * Tests LocalSpeech against a fake recognizer and analyzer, with a ManualExecutor so coroutine
 * steps run only when a test drains the executor, directly or through the fixture's helpers. The
 * fixture owns the fakes, a chunk channel, and recorders for status texts, partial texts and ready
 * calls. prepare() and transcribe() spawn the operation inside observe, which turns a value or
 * exception into an Ending that table rows compare. A test prepares before it transcribes.
 * TearDown destroys the object before it finishes the channel and drains the executor, so no
 * coroutine is left suspended.
 */
#include "FakeSpeechRecognizer.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/speech/LocalSpeech.h"
#include "core/speech/SpeechTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace ovrin;
using namespace ovrin::async;
using ovrin::test::FakeModelInstallation;
using ovrin::test::FakeSpeechAnalyzer;
using ovrin::test::FakeSpeechRecognizer;

namespace {

// How an operation ended, in a form a table row can state.
struct Ending {
    // text holds the returned text, the failure text or the exception message, and stays empty for
    // running and cancelled.
    std::string kind;  // "value", "failure", "error", "cancelled", "running"
    std::string text;
    friend bool operator==(const Ending&, const Ending&) = default;
    friend void PrintTo(const Ending& ending, std::ostream* out) {
        *out << ending.kind << " \"" << ending.text << "\"";
    }
};

// The text defaults to empty, which is how void operations such as prepare and cancel end when
// they succeed.
Ending value(std::string text = "") { return {"value", std::move(text)}; }
Ending failure(std::string_view text) { return {"failure", std::string(text)}; }
const Ending running{"running", ""};
const Ending cancelled{"cancelled", ""};

// DictationFailure and CancellationError are caught before std::exception, so each keeps its own
// kind even if it derives from std::exception; only other exceptions become "error".
template <typename T>
Task<Ending> observe(Task<T> operation) {
    try {
        // The branch is chosen at compile time: a Task<void> is awaited without binding a value
        // and ends as a value with empty text.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            co_return Ending{"value", ""};
        } else {
            auto text = co_await std::move(operation);
            co_return Ending{"value", std::move(text)};
        }
    } catch (const DictationFailure& failure) {
        co_return Ending{"failure", failure.text()};
    } catch (const CancellationError&) {
        co_return Ending{"cancelled", ""};
    } catch (const std::exception& error) {
        co_return Ending{"error", error.what()};
    }
}

// A handle is read only once its task has finished; an unfinished one reports running, which tests
// use to show an operation is still waiting for input.
Ending endingOf(const TaskHandle<Ending>& handle) { return handle.isDone() ? handle.get() : running; }

// Each sample is written as two bytes, low byte first, so chunkOf(160) is 320 bytes; with the
// default 1000 (0x03E8) each sample is 0xE8 then 0x03.
AudioChunk chunkOf(std::size_t samples, std::int16_t sample = 1000) {
    AudioChunk chunk;
    for (std::size_t i = 0; i < samples; ++i) {
        chunk.push_back(static_cast<char>(sample & 0xff));
        chunk.push_back(static_cast<char>((sample >> 8) & 0xff));
    }
    return chunk;
}

// Members initialise in declaration order: recognizer must come before analyzer, which refers into
// it, and before speech, which is built from it.
class LocalSpeechTest : public ::testing::Test {
public:
    ManualExecutor executor;
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    // A reference into the recognizer's analyzer, so tests can arrange its behaviour before
    // prepare and inspect what it received afterwards.
    FakeSpeechAnalyzer& analyzer = *recognizer->analyzer;
    std::unique_ptr<LocalSpeech> speech = std::make_unique<LocalSpeech>(recognizer);
    // The large capacity keeps the channel from being what limits how much audio a test can queue,
    // even in the row that sends many pieces.
    ChunkStream chunks = Channel<AudioChunk>::make(10000);

    std::vector<std::string> statuses;
    std::vector<std::string> partials;
    int readyCalls = 0;
    // Kept as a member so a test or row can replace it before prepare; prepareTask copies it when
    // the task is made.
    std::function<void()> onReady = [this] { ++readyCalls; };

    Task<void> prepareTask(std::string locale) {
        SpeechTranscribing::StatusHandler onStatus = [this](const std::string& status) { statuses.push_back(status); };
        SpeechTranscribing::PartialHandler onPartial = [this](const std::string& text) { partials.push_back(text); };
        SpeechTranscribing::ReadyHandler ready = onReady;
        // locale is taken by value so it lives in the coroutine frame for the whole await.
        co_await speech->prepare(locale, onStatus, onPartial, ready);
    }

    // Runs the executor to idle, so with fakes that finish at once the returned handle is already
    // done.
    TaskHandle<Ending> prepare(std::string locale = "en-US") {
        auto handle = spawn(executor, observe(prepareTask(std::move(locale))));
        executor.runUntilIdle();
        return handle;
    }

    // Whatever the object left waiting is told to stop when it goes; those jobs run here, so
    // no task is left suspended when the executor goes.
    void TearDown() override {
        speech.reset();
        // Finishing the channel ends any transcription still waiting for its next chunk.
        chunks->finish();
        executor.runUntilIdle();
    }

    // ASSERT_EQ in a void helper returns only from the helper on failure, not from the calling
    // test.
    void prepared() {
        auto handle = prepare();
        ASSERT_EQ(endingOf(handle), value());
    }

    // After draining, the transcription is normally suspended waiting for its first chunk.
    TaskHandle<Ending> transcribe() {
        auto handle = spawn(executor, observe(speech->transcribe(chunks)));
        executor.runUntilIdle();
        return handle;
    }

    // Draining after each send lets the transcription handle one chunk before the next arrives, so
    // tests can assert between chunks.
    void send(const AudioChunk& chunk) {
        ASSERT_TRUE(chunks->send(chunk));
        executor.runUntilIdle();
    }
};

// ---- prepare ----

TEST_F(LocalSpeechTest, TheRecognizerHasTheVocabularyBeforeItMakesTheSession) {
    // The vocabulary is set before prepare; exactly one analyzer must be made, and it must get the
    // terms in the same order.
    speech->useVocabulary({"Kelvo Labs", "Zarvex"});
    prepared();
    ASSERT_EQ(recognizer->vocabularyOfAnalyzers.size(), 1u);
    EXPECT_EQ(recognizer->vocabularyOfAnalyzers[0], (std::vector<std::string>{"Kelvo Labs", "Zarvex"}));
}

struct PrepareRow {
    std::string name;
    // arrange gets the fake recognizer and the fixture's onReady by reference, so a row can change
    // either before prepare runs.
    std::function<void(FakeSpeechRecognizer&, std::function<void()>&)> arrange;
    Ending expected;
    // How many times the fixture's counting handler must have run; a row that replaces the handler
    // expects zero.
    int readyCalls;
    std::string locale = "en-US";
    friend void PrintTo(const PrepareRow& row, std::ostream* out) { *out << row.name; }
};

class PrepareEnding : public LocalSpeechTest, public ::testing::WithParamInterface<PrepareRow> {};

TEST_P(PrepareEnding, EndsAsTheRowSays) {
    const auto& row = GetParam();
    // Arranging must come before prepare, because prepare copies onReady when it starts.
    row.arrange(*recognizer, onReady);
    auto handle = prepare(row.locale);
    EXPECT_EQ(endingOf(handle), row.expected);
    EXPECT_EQ(readyCalls, row.readyCalls);
}

// A locale other than the fake's is reported with the same text as an unavailable recognizer, and
// a failure thrown by the ready handler passes through as that failure.
INSTANTIATE_TEST_SUITE_P(
    LocalSpeech, PrepareEnding,
    ::testing::Values(
        PrepareRow{"Ready", [](auto&, auto&) {}, value(), 1},
        PrepareRow{"RecognizerUnavailable", [](auto& r, auto&) { r.available = false; },
                   failure(SpeechTexts::recognitionUnavailable), 0},
        PrepareRow{"UnsupportedLocale", [](auto&, auto&) {}, failure(SpeechTexts::recognitionUnavailable), 0, "fr-FR"},
        PrepareRow{"NoAudioFormat", [](auto& r, auto&) { r.analyzer->format.reset(); },
                   failure(SpeechTexts::cannotPrepareRecognizerFormat), 0},
        // Another sample rate needs a resampler, and none was given.
        PrepareRow{"NoConverterToTheFormat", [](auto& r, auto&) { r.analyzer->format = SpeechAudioFormat{8000}; },
                   failure(SpeechTexts::cannotPrepareRecognizerFormat), 0},
        PrepareRow{"ModelInstallationFails",
                   [](auto& r, auto&) {
                       r.installation = std::make_shared<FakeModelInstallation>();
                       // The installation fails with a plain runtime_error rather than a
                       // DictationFailure, so observe reports it as "error" with its message.
                       r.installation->error = std::make_exception_ptr(std::runtime_error("No network."));
                   },
                   Ending{"error", "No network."}, 0},
        PrepareRow{
            "ReadyHandlerFails",
            [](auto&, auto& ready) { ready = [] { throw DictationFailure::message("No microphone is available."); }; },
            failure("No microphone is available."), 0}),
    [](const auto& info) { return info.param.name; });

// Without an installation no status is reported; a new LocalSpeech is made so the second prepare
// starts unprepared, and it then reports the download once and installs once.
TEST_F(LocalSpeechTest, ReportsTheDownloadOnlyWhenTheModelMustBeInstalled) {
    prepared();
    EXPECT_TRUE(statuses.empty());

    recognizer->installation = std::make_shared<FakeModelInstallation>();
    speech = std::make_unique<LocalSpeech>(recognizer);
    prepared();
    EXPECT_EQ(statuses, std::vector<std::string>{"Downloading speech model…"});
    EXPECT_EQ(recognizer->installation->calls, 1);
}

TEST_F(LocalSpeechTest, AudioMayFlowBeforeTheAnalyzerHasWarmedUp) {
    // The outer optional records that ready ran; the inner one is the analyzer's preparedWith at
    // that moment, which must still be empty.
    std::optional<std::optional<SpeechAudioFormat>> preparedAtReady;
    onReady = [this, &preparedAtReady] { preparedAtReady = analyzer.preparedWith; };
    prepared();
    ASSERT_TRUE(preparedAtReady.has_value());
    EXPECT_FALSE(preparedAtReady->has_value());
    EXPECT_EQ(analyzer.preparedWith, SpeechAudioFormat{});
    // The locale given as en-US reaches the recognizer as en_US.
    EXPECT_EQ(recognizer->analyzersMadeFor, std::vector<std::string>{"en_US"});
}

// Cancelling before the executor has run the task ends it as cancelled, and no analyzer is made.
TEST_F(LocalSpeechTest, CancelledBeforePreparingDoesNothing) {
    auto handle = spawn(executor, observe(prepareTask("en-US")));
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(endingOf(handle), cancelled);
    EXPECT_TRUE(recognizer->analyzersMadeFor.empty());
}

// ---- transcribe ----

TEST_F(LocalSpeechTest, PartialsFollowEveryResultAndTheFinalTextIsReturned) {
    prepared();
    auto handle = transcribe();
    send(chunkOf(160));
    // An empty chunk yields no analyzer input, which is why received ends up with two entries, not
    // three.
    send(AudioChunk{});  // converts to nothing and is not handed on
    send(chunkOf(320));
    for (auto result : {RecognitionResult{"hello", false}, RecognitionResult{" hello there ", false},
                        RecognitionResult{"Hello there.", true}, RecognitionResult{"how", false}})
        analyzer.resultsChannel->send(result);
    executor.runUntilIdle();
    EXPECT_EQ(partials, (std::vector<std::string>{"hello", "hello there", "Hello there.", "Hello there. how"}));
    EXPECT_EQ(endingOf(handle), running);

    // The final results are arranged before the stream ends, and the finalize step adds them to
    // the kept text.
    analyzer.finalResults = {{"How are you?", true}};
    chunks->finish();
    executor.runUntilIdle();
    EXPECT_EQ(endingOf(handle), value("Hello there. How are you?"));
    ASSERT_EQ(analyzer.received.size(), 2u);
    EXPECT_EQ(analyzer.received[0].bytes, chunkOf(160));
    // The second chunk of 320 samples reaches the analyzer as 320 frames.
    EXPECT_EQ(analyzer.received[1].frames, 320u);
    EXPECT_EQ(analyzer.finalizeCalls, 1);
    EXPECT_EQ(analyzer.cancelCalls, 0);
    // The recognizer stays prepared until the owner cancels it.
    EXPECT_TRUE(speech->isPrepared());
    EXPECT_FALSE(speech->isTranscribing());
}

// A final result sent before transcription starts is still read and becomes the returned text.
TEST_F(LocalSpeechTest, AnEmptyStreamStillFinalizes) {
    prepared();
    analyzer.resultsChannel->send({"Hello.", true});
    auto handle = transcribe();
    chunks->finish();
    executor.runUntilIdle();
    EXPECT_EQ(endingOf(handle), value("Hello."));
    EXPECT_EQ(analyzer.finalizeCalls, 1);
}

// The chunk is queued before transcribe, and the test checks it is still queued afterwards,
// proving none was read.
TEST_F(LocalSpeechTest, WithoutPrepareFailsBeforeReadingAnyChunk) {
    chunks->send(chunkOf(160));
    auto handle = transcribe();
    EXPECT_EQ(endingOf(handle), failure(SpeechTexts::notPrepared));
    EXPECT_EQ(chunks->size(), 1u);
    EXPECT_EQ(analyzer.analyzeCalls, 0);
}

struct TranscribeFailureRow {
    std::string name;
    std::function<void(FakeSpeechAnalyzer&)> arrange;
    // Feeds the running transcription until it has to fail.
    std::function<void(LocalSpeechTest&, FakeSpeechAnalyzer&, TaskHandle<Ending>&)> act;
    Ending expected;
    friend void PrintTo(const TranscribeFailureRow& row, std::ostream* out) { *out << row.name; }
};

class TranscribeFailure : public LocalSpeechTest, public ::testing::WithParamInterface<TranscribeFailureRow> {};

// Every failure path cancels the analyzer exactly once, never finalizes, and leaves the object
// neither prepared nor transcribing.
TEST_P(TranscribeFailure, FailsWithItsErrorAndCancelsTheRecognizer) {
    const auto& row = GetParam();
    row.arrange(analyzer);
    prepared();
    auto handle = transcribe();
    row.act(*this, analyzer, handle);
    executor.runUntilIdle();
    EXPECT_EQ(endingOf(handle), row.expected);
    EXPECT_EQ(analyzer.cancelCalls, 1);
    EXPECT_EQ(analyzer.finalizeCalls, 0);
    EXPECT_FALSE(speech->isPrepared());
    EXPECT_FALSE(speech->isTranscribing());
}

// "abc" is three bytes, not a whole number of 16-bit samples; a chunk of 320 samples is 20 ms at
// 16000 samples per second, hence fifty pieces a second.
INSTANTIATE_TEST_SUITE_P(
    LocalSpeech, TranscribeFailure,
    ::testing::Values(TranscribeFailureRow{"OddByteCount", [](auto&) {},
                                           [](auto& test, auto&, auto&) { test.send(AudioChunk("abc")); },
                                           failure(SpeechTexts::cannotConvertMicrophoneAudio)},
                      TranscribeFailureRow{"RecognizerFallsBehind", [](auto& a) { a.stalls = true; },
                                           [](auto& test, auto&, auto& handle) {
                                               // Bounded by audio: forty seconds in 20 ms pieces
                                               // wait; a single sample more does not.
                                               const auto pieces = LocalSpeech::inputSeconds * 50;
                                               for (std::size_t i = 0; i < pieces; ++i) test.send(chunkOf(320));
                                               EXPECT_EQ(endingOf(handle), running) << "forty seconds may wait";
                                               test.send(chunkOf(1));
                                           },
                                           failure(SpeechTexts::recognitionFellBehind)},
                      TranscribeFailureRow{"InputTerminated", [](auto& a) { a.endsInputAfterFirst = true; },
                                           [](auto& test, auto&, auto&) {
                                               // The analyzer ends its input after the first chunk,
                                               // so the second send is what meets the stopped
                                               // recognizer.
                                               test.send(chunkOf(160));
                                               test.send(chunkOf(160));
                                           },
                                           failure(SpeechTexts::recognitionStopped)},
                      TranscribeFailureRow{"AnalyzerFailureNoticedBeforeTheNextChunk",
                                           [](auto& a) {
                                               a.failsAfterFirstInput =
                                                   std::make_exception_ptr(std::runtime_error("Decoder crashed."));
                                           },
                                           [](auto& test, auto& a, auto& handle) {
                                               // The analyzer's failure stays unnoticed until the
                                               // next chunk, which is not handed on.
                                               test.send(chunkOf(160));
                                               EXPECT_EQ(endingOf(handle), running);
                                               test.send(chunkOf(160));
                                               EXPECT_EQ(a.received.size(), 1u);
                                           },
                                           Ending{"error", "Decoder crashed."}},
                      TranscribeFailureRow{"ResultsReaderFailureNoticedBeforeTheNextChunk", [](auto&) {},
                                           [](auto& test, auto& a, auto& handle) {
                                               // A failed results channel does not end the
                                               // transcription by itself; the next chunk brings the
                                               // error out.
                                               a.resultsChannel->fail(
                                                   std::make_exception_ptr(std::runtime_error("Results lost.")));
                                               test.executor.runUntilIdle();
                                               EXPECT_EQ(endingOf(handle), running);
                                               test.send(chunkOf(160));
                                           },
                                           Ending{"error", "Results lost."}},
                      TranscribeFailureRow{"ChunkStreamErrorPassesThrough", [](auto&) {},
                                           [](auto& test, auto&, auto&) {
                                               test.send(chunkOf(160));
                                               // A DictationFailure put into the chunk stream
                                               // reaches the caller unchanged.
                                               test.chunks->fail(std::make_exception_ptr(DictationFailure::message(
                                                   std::string(SpeechTexts::microphoneChanged))));
                                           },
                                           failure(SpeechTexts::microphoneChanged)},
                      TranscribeFailureRow{"Cancellation", [](auto&) {},
                                           [](auto& test, auto&, auto& handle) {
                                               // Cancelling the handle mid-stream ends as cancelled
                                               // and still cancels the analyzer once.
                                               test.send(chunkOf(160));
                                               handle.cancel();
                                           },
                                           cancelled}),
    [](const auto& info) { return info.param.name; });

// cancel runs as its own task, finishes, cancels the analyzer once and clears both flags while the
// transcription is still suspended.
TEST_F(LocalSpeechTest, CancelStopsEverythingAndLeavesNothingPrepared) {
    prepared();
    auto transcription = transcribe();
    send(chunkOf(160));

    // Cancelled from a task of its own, as the controller's final step does.
    auto cancelling = spawn(executor, observe(speech->cancel()));
    executor.runUntilIdle();
    EXPECT_EQ(endingOf(cancelling), value());
    EXPECT_EQ(analyzer.cancelCalls, 1);
    EXPECT_FALSE(speech->isPrepared());
    EXPECT_FALSE(speech->isTranscribing());

    // The transcription learns of it with the next chunk and hands nothing more on.
    send(chunkOf(160));
    EXPECT_EQ(endingOf(transcription), cancelled);
    EXPECT_EQ(analyzer.received.size(), 1u);
    EXPECT_EQ(analyzer.cancelCalls, 1);
}

// With nothing prepared, cancel finishes with a value and makes no analyzer call.
TEST_F(LocalSpeechTest, CancelOnAnIdleObjectDoesNothing) {
    auto handle = spawn(executor, observe(speech->cancel()));
    executor.runUntilIdle();
    EXPECT_EQ(endingOf(handle), value());
    EXPECT_EQ(analyzer.cancelCalls, 0);
}

}  // namespace
