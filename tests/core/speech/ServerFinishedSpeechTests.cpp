/*
 * Tests ServerFinishedSpeech, which passes every chunk to a live recognizer and also collects the
 * audio. After capture ends it sends the recording as a WAV file to a server, with a prompt built
 * from the vocabulary and a time limit that grows with length. The server's text is returned if it
 * arrives in time; otherwise the live text is returned and finalNotice says why. FakeServer waits
 * on a Completion the test finishes, and ManualExecutor::advance moves the clock toward the limit.
 */
#include "core/async/Completion.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/speech/ServerFinishedSpeech.h"
#include "core/speech/SpeechTexts.h"
#include "core/speech/WavFile.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::async;

// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace server_finished_speech_tests {

// The live recognizer: hears every chunk and settles on a fixed text, or fails.
class FakeLiveSpeech final : public SpeechTranscribing {
public:
    // The default final text is what the fallback tests expect back.
    std::string finalText = "Send it to Mark.";
    std::optional<std::string> failure;
    std::string heard;
    std::vector<std::string> vocabulary;
    int cancels = 0;

    void useVocabulary(std::vector<std::string> terms) override { vocabulary = std::move(terms); }
    Task<void> prepare(std::string, StatusHandler, PartialHandler, ReadyHandler onReady) override {
        if (onReady) onReady();
        co_return;
    }
    // Reads until next() yields nothing, which happens once the test finishes the channel, then
    // throws the configured failure, if any.
    Task<std::string> transcribe(ChunkStream chunks) override {
        while (true) {
            auto chunk = co_await chunks->next();
            if (!chunk) break;
            heard += *chunk;
        }
        if (failure) throw DictationFailure::message(*failure);
        co_return finalText;
    }
    Task<void> cancel() override {
        ++cancels;
        co_return;
    }
};

// The server: answers when the test says so, and notices being given up on.
class FakeServer final : public RecordingTranscribing {
public:
    struct Call {
        std::string wavFile;
        std::string prompt;
        Duration limit;
    };
    std::vector<Call> calls;
    std::shared_ptr<Completion<std::string>> answer = Completion<std::string>::make();
    bool abandoned = false;

    // Each call is recorded first, so tests can check the file, prompt and limit while the answer
    // is still pending.
    Task<std::string> transcribe(std::string wavFile, std::string prompt, Duration limit) override {
        calls.push_back({std::move(wavFile), std::move(prompt), limit});
        try {
            // Cancelling the waiting caller ends this wait with CancellationError, which marks the
            // request as abandoned before it is rethrown.
            auto waiting = answer->waitOrCancel();
            auto text = co_await waiting;
            co_return text;
        } catch (const CancellationError&) {
            abandoned = true;
            throw;
        }
    }
};

struct Ending {
    std::string kind;  // "value", "failure", "cancelled", "running"
    std::string text;
    friend bool operator==(const Ending&, const Ending&) = default;
    friend void PrintTo(const Ending& ending, std::ostream* out) {
        *out << ending.kind << " \"" << ending.text << "\"";
    }
};

Task<Ending> observe(Task<std::string> operation) {
    try {
        auto text = co_await std::move(operation);
        co_return Ending{"value", std::move(text)};
    } catch (const DictationFailure& failure) {
        co_return Ending{"failure", failure.text()};
    } catch (const CancellationError&) {
        co_return Ending{"cancelled", ""};
    }
}

class ServerFinishedSpeechTest : public ::testing::Test {
public:
    ManualExecutor executor;
    std::shared_ptr<FakeLiveSpeech> live = std::make_shared<FakeLiveSpeech>();
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::vector<std::string> problems;
    // The last argument collects logged problems, so tests can count them or check their text.
    ServerFinishedSpeech speech{live, server, {}, [this](const std::string& problem) { problems.push_back(problem); }};
    ChunkStream chunks = Channel<AudioChunk>::make(128);
    TaskHandle<Ending> transcription;

    // Records `seconds` of audio in chunks of a tenth of a second and ends the capture.
    std::string record(int tenths) {
        std::string all;
        for (int i = 0; i < tenths; ++i) {
            AudioChunk chunk(3200, static_cast<char>('a' + i % 26));
            all += chunk;
            EXPECT_TRUE(chunks->send(std::move(chunk)));
            executor.runUntilIdle();
        }
        chunks->finish();
        return all;
    }

    void startTranscribing() {
        transcription = spawn(executor, observe(speech.transcribe(chunks)));
        executor.runUntilIdle();
    }

    Ending ending() const { return transcription.isDone() ? transcription.get() : Ending{"running", ""}; }
};

TEST_F(ServerFinishedSpeechTest, TheServerGetsTheWholeRecordingAndTheVocabularyAndItsTextWins) {
    speech.useVocabulary({"Marc", "Ovrin"});
    startTranscribing();
    // 40 tenths is 128000 bytes, or 4 seconds, so the limit checked below is 2 + 0.5 × 4 = 4
    // seconds.
    const auto audio = record(40);
    executor.runUntilIdle();

    EXPECT_EQ(live->heard, audio) << "the live recognizer hears every chunk";
    EXPECT_EQ(live->vocabulary, (std::vector<std::string>{"Marc", "Ovrin"}));
    ASSERT_EQ(server->calls.size(), 1u);
    EXPECT_EQ(server->calls[0].wavFile, wavFileOf(audio));
    // The prompt joins the two terms with a comma and a space.
    EXPECT_EQ(server->calls[0].prompt, "Marc, Ovrin");
    EXPECT_EQ(server->calls[0].limit, seconds(2 + 0.5 * 4));
    EXPECT_EQ(ending().kind, "running") << "the result waits for the server";

    // The server's leading space and trailing newline are trimmed from the returned text.
    server->answer->finishValue(" Send it to Marc.\n");
    executor.runUntilIdle();
    EXPECT_EQ(ending(), (Ending{"value", "Send it to Marc."}));
    EXPECT_EQ(speech.finalNotice(), std::nullopt);
}

TEST_F(ServerFinishedSpeechTest, ASlowServerLosesAtTheLimitToTheLiveRecognizer) {
    startTranscribing();
    record(40);
    // At 3.999 seconds the 4-second limit has not passed; one more millisecond reaches it exactly.
    executor.advance(seconds(3.999));
    EXPECT_EQ(ending().kind, "running");

    executor.advance(seconds(0.001));
    EXPECT_EQ(ending(), (Ending{"value", "Send it to Mark."}));
    EXPECT_EQ(speech.finalNotice(), std::string(SpeechTexts::transcriptionServerTooSlow));
    EXPECT_TRUE(server->abandoned) << "the request is given up, not left running";
    EXPECT_EQ(problems.size(), 1u);

    // A late answer changes nothing once the live text has been returned.
    server->answer->finishValue("Too late.");
    executor.runUntilIdle();
    EXPECT_EQ(ending(), (Ending{"value", "Send it to Mark."}));
}

// A server error falls back without waiting for the limit, and the error text is logged as a
// problem.
TEST_F(ServerFinishedSpeechTest, AServerErrorFallsBackAtOnceAndIsLogged) {
    startTranscribing();
    record(10);
    server->answer->finishError(std::make_exception_ptr(TranscriptionServerError("status 500")));
    executor.runUntilIdle();

    EXPECT_EQ(ending(), (Ending{"value", "Send it to Mark."}));
    EXPECT_EQ(speech.finalNotice(), std::string(SpeechTexts::transcriptionServerFailed));
    EXPECT_EQ(problems, std::vector<std::string>{"status 500"});
}

// The live failure ends the transcription, and the server is never called.
TEST_F(ServerFinishedSpeechTest, ALiveFailureIsPassedOnAndNothingIsSent) {
    live->failure = "Speech recognition could not keep up. Try a shorter recording.";
    startTranscribing();
    record(10);
    executor.runUntilIdle();

    EXPECT_EQ(ending(), (Ending{"failure", *live->failure}));
    EXPECT_TRUE(server->calls.empty());
}

// Cancelling while the server works ends as cancelled and abandons the server request.
TEST_F(ServerFinishedSpeechTest, CancellingWhileTheServerWorksCancelsWithoutAResult) {
    startTranscribing();
    record(10);
    executor.runUntilIdle();
    ASSERT_EQ(server->calls.size(), 1u);
    transcription.cancel();
    executor.runUntilIdle();

    EXPECT_EQ(ending().kind, "cancelled");
    EXPECT_TRUE(server->abandoned);
}

// With no audio nothing is sent, and the empty live text is returned without a notice.
TEST_F(ServerFinishedSpeechTest, AnEmptyRecordingIsNotSent) {
    live->finalText = "";
    startTranscribing();
    record(0);
    executor.runUntilIdle();

    EXPECT_EQ(ending(), (Ending{"value", ""}));
    EXPECT_TRUE(server->calls.empty());
    EXPECT_EQ(speech.finalNotice(), std::nullopt);
}

}  // namespace server_finished_speech_tests
