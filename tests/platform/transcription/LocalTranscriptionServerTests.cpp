/*
 * Exercises LocalTranscriptionServer against FakeTranscriptionServer over a real Qt HTTP
 * transport, along with the address and model-name checks around it. Each fixture test owns a
 * server, a transport and a QtExecutor. run() spawns a coroutine on the executor and spins the Qt
 * event loop until it finishes or 15 s pass. transcribe() sends one WAV file directly, while
 * dictate() drives ServerFinishedSpeech with a live recognizer whose text is spelled differently
 * from the server's, so a test can tell which text won. The address tests use CountingTransport to
 * prove that refused addresses never produce a request.
 */
#include "FakeTranscriptionServer.h"
#include "core/async/Spawn.h"
#include "core/settings/MemorySettingsStore.h"
#include "core/speech/ServerFinishedSpeech.h"
#include "core/speech/SpeechTexts.h"
#include "core/speech/WavFile.h"
#include "platform/async/QtExecutor.h"
#include "platform/http/QtHttpTransport.h"
#include "platform/transcription/LocalTranscriptionServer.h"
#include "platform/transcription/TranscriptionServerSettings.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

using namespace ovrin;
using namespace ovrin::async;
using namespace std::chrono_literals;
using ovrin::platform::LocalTranscriptionServer;
using ovrin::testing::FakeTranscriptionServer;

namespace {

// A transport that must never be used.
class CountingTransport final : public HttpTransport {
public:
    // The address tests expect this to stay 0. send() only counts and returns an empty response.
    int sent = 0;
    Task<HttpResponse> send(HttpRequest) override {
        ++sent;
        co_return HttpResponse{};
    }
};

// The live recognizer of a dictation: takes every chunk and settles on a fixed text.
class FixedLiveSpeech final : public SpeechTranscribing {
public:
    Task<void> prepare(std::string, StatusHandler, PartialHandler, ReadyHandler) override { co_return; }
    // Drains the stream to its end before answering, so ServerFinishedSpeech has passed along
    // every chunk by the time this text is returned.
    Task<std::string> transcribe(ChunkStream chunks) override {
        while (true) {
            auto chunk = co_await chunks->next();
            if (!chunk) break;
        }
        co_return std::string("Send it to Mark.");
    }
    Task<void> cancel() override { co_return; }
};

// Reads count bytes starting at offset at, least significant first. For the four sample-rate bytes
// 80 3E 00 00 at offset 24, the loop builds 0, 0, 0x3E, then 0x3E80 = 16000. Each byte is cast to
// unsigned char so values above 0x7F are not sign-extended.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

class LocalTranscriptionServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApplication(); }

    template <typename T>
    TaskHandle<T> run(Task<T> task) {
        auto handle = spawn(executor, std::move(task));
        // A nonfatal check, because this helper returns a value; the handle is returned whether or
        // not the task finished.
        EXPECT_TRUE(test::spinEventLoopUntil([&] { return handle.isDone(); }, 15s)) << "the call did not finish";
        return handle;
    }

    TaskHandle<std::string> transcribe(const std::string& basePath, std::string wavFile, std::string prompt) {
        LocalTranscriptionServer client(server.url(basePath), "whisper-1", transport);
        return run(client.transcribe(std::move(wavFile), std::move(prompt), 5s));
    }

    // A whole dictation of one second, finished by the server at `basePath` under `limit`.
    struct Dictation {
        std::string text;
        std::optional<std::string> notice;
        std::chrono::steady_clock::duration took;
    };
    // Ten chunks of 3200 bytes make 32000 bytes, one second of 16 kHz 16-bit mono audio. A test
    // below expects the posted WAV to be 44 + 32000 bytes.
    Dictation dictate(const std::string& basePath, transcription_server::AnswerLimit limit) {
        auto client = std::make_shared<LocalTranscriptionServer>(server.url(basePath), "whisper-1", transport);
        ServerFinishedSpeech speech(std::make_shared<FixedLiveSpeech>(), client, limit);
        auto chunks = Channel<AudioChunk>::make(128);
        for (int i = 0; i < 10; ++i) chunks->send(AudioChunk(3200, '\1'));
        // Finishing the channel before transcription starts lets FixedLiveSpeech's loop end once
        // all ten chunks are read.
        chunks->finish();
        // Timing starts after the chunks are queued, so took covers only the transcription.
        const auto start = std::chrono::steady_clock::now();
        auto handle = run(speech.transcribe(chunks));
        return {handle.get(), speech.finalNotice(), std::chrono::steady_clock::now() - start};
    }

    FakeTranscriptionServer server;
    std::shared_ptr<platform::QtHttpTransport> transport = std::make_shared<platform::QtHttpTransport>();
    platform::QtExecutor executor;
};

TEST_F(LocalTranscriptionServerTest, SendsTheRecordingAsAFormWithModelPromptAndJsonFormat) {
    // 32000 bytes of samples. The form's file part must equal this whole WAV, byte for byte.
    const auto wavFile = wavFileOf(std::string(32000, '\x7f'));
    const auto handle = transcribe("/ok/v1", wavFile, "Marc, Ovrin");
    EXPECT_EQ(handle.get(), " Send it to Marc.\n");

    const auto forms = server.forms();
    ASSERT_EQ(forms.size(), 1u);
    const auto& form = forms[0];
    EXPECT_EQ(form.path, "/ok/v1/audio/transcriptions");
    // Only the prefix is fixed, because the boundary differs from request to request.
    EXPECT_TRUE(form.contentType.starts_with("multipart/form-data; boundary=")) << form.contentType;
    EXPECT_EQ(form.fileName, "dictation.wav");
    EXPECT_EQ(form.fileType, "audio/wav");
    EXPECT_EQ(form.file, wavFile);
    ASSERT_GE(form.file.size(), 44u);
    EXPECT_EQ(form.file.substr(0, 4), "RIFF");
    // Offsets 22, 24 and 34 are the channel count, sample rate and bits per sample in the standard
    // 44-byte WAV header.
    EXPECT_EQ(littleEndian(form.file, 22, 2), 1u) << "mono";
    EXPECT_EQ(littleEndian(form.file, 24, 4), 16000u) << "16 kHz";
    EXPECT_EQ(littleEndian(form.file, 34, 2), 16u) << "16-bit";
    EXPECT_EQ(form.model, "whisper-1");
    EXPECT_EQ(form.prompt, "Marc, Ovrin");
    EXPECT_EQ(form.responseFormat, "json");
}

TEST_F(LocalTranscriptionServerTest, AnErrorStatusOrAnAnswerWithoutTextIsAFailure) {
    // /error answers with status 500, and /html answers with 200 but a page with no JSON text;
    // both must throw.
    for (const std::string path : {"/error", "/html"}) {
        const auto handle = transcribe(path, wavFileOf("ab"), "");
        EXPECT_THROW(handle.get(), TranscriptionServerError) << path;
    }
}

TEST_F(LocalTranscriptionServerTest, TheServersTextFinishesTheDictation) {
    // {} keeps AnswerLimit's default values. The server's raw answer has a leading space and a
    // trailing newline, but the dictation text comes back without them.
    const auto dictation = dictate("/ok", {});
    EXPECT_EQ(dictation.text, "Send it to Marc.");
    EXPECT_EQ(dictation.notice, std::nullopt);
    ASSERT_EQ(server.forms().size(), 1u);
    EXPECT_EQ(server.forms()[0].file.size(), 44u + 32000u) << "the whole second of audio";
    EXPECT_EQ(server.forms()[0].prompt, std::nullopt) << "no vocabulary, no prompt";
}

TEST_F(LocalTranscriptionServerTest, ASlowServerFallsBackToTheLiveTextAtTheLimit) {
    // The slow route holds its answer for up to ten seconds, so only this limit can end the wait.
    const transcription_server::AnswerLimit limit{seconds(0.3), 0, seconds(0.3)};
    const auto dictation = dictate("/slow", limit);
    EXPECT_EQ(dictation.text, "Send it to Mark.");
    EXPECT_EQ(dictation.notice, std::string(SpeechTexts::transcriptionServerTooSlow));
    EXPECT_GE(dictation.took, 300ms);
    // Generous: the limit is 0.3 s; this only proves the dictation does not wait for the server.
    EXPECT_LT(dictation.took, 5s);
    // The request was still sent exactly once, even though its answer went unused.
    EXPECT_EQ(server.forms().size(), 1u);
}

TEST_F(LocalTranscriptionServerTest, AnErrorStatusFallsBackToTheLiveText) {
    const auto dictation = dictate("/error", {});
    EXPECT_EQ(dictation.text, "Send it to Mark.");
    EXPECT_EQ(dictation.notice, std::string(SpeechTexts::transcriptionServerFailed));
}

TEST(LocalTranscriptionServerAddress, AnAddressOffThisComputerIsRefusedBeforeAnyRequest) {
    auto transport = std::make_shared<CountingTransport>();
    // The addresses cover, in turn: another host, a name, https, loopback hidden inside a longer
    // host name, user info, an empty string and a missing scheme.
    for (const char* address : {"http://192.0.2.10:8080", "http://example.com", "https://127.0.0.1:8080",
                                "http://127.0.0.1.example.com", "http://user@127.0.0.1:8080", "", "127.0.0.1:8080"}) {
        EXPECT_THROW(LocalTranscriptionServer(address, "whisper-1", transport), TranscriptionServerError) << address;
        // The empty address may have no problem text, yet the constructor above still refuses it.
        EXPECT_TRUE(platform::transcriptionServerAddressProblem(address).has_value() || std::string(address).empty())
            << address;
    }
    EXPECT_EQ(transport->sent, 0);
}

TEST(LocalTranscriptionServerAddress, LoopbackAddressesReachTheTranscriptionsPath) {
    auto transport = std::make_shared<CountingTransport>();
    const struct {
        const char* address;
        const char* url;
    } rows[] = {
        {"http://127.0.0.1:8081", "http://127.0.0.1:8081/v1/audio/transcriptions"},
        {"http://localhost:9000/v1/", "http://127.0.0.1:9000/v1/audio/transcriptions"},
        {"http://[::1]:8000/whisper", "http://[::1]:8000/whisper/v1/audio/transcriptions"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LocalTranscriptionServer(row.address, "m", transport).url(), row.url);
        EXPECT_EQ(platform::transcriptionServerAddressProblem(row.address), std::nullopt);
    }
}

TEST(TranscriptionServerSettings, OnlyALoopbackAddressTurnsTheServerOn) {
    auto transport = std::make_shared<CountingTransport>();
    MemorySettingsStore settings;
    // An empty store, a blank value, a whitespace-only value and an address off this computer all
    // yield null.
    EXPECT_EQ(platform::makeTranscriptionServer(settings, transport), nullptr) << "nothing set: off";
    for (const char* address : {"", "  ", "http://192.0.2.10:8080"}) {
        settings.setText(platform::transcriptionServerURLKey, address);
        EXPECT_EQ(platform::makeTranscriptionServer(settings, transport), nullptr) << address;
    }
    settings.setText(platform::transcriptionServerURLKey, "http://127.0.0.1:8081");
    EXPECT_NE(platform::makeTranscriptionServer(settings, transport), nullptr);
    // Creating the server object sends no request.
    EXPECT_EQ(transport->sent, 0);
}

TEST(TranscriptionServerSettings, AModelNameIsOneShortLine) {
    // An empty name passes, while a line break or 201 characters fails.
    EXPECT_EQ(platform::transcriptionServerModelProblem(""), std::nullopt);
    EXPECT_EQ(platform::transcriptionServerModelProblem("Systran/faster-whisper-small"), std::nullopt);
    EXPECT_TRUE(platform::transcriptionServerModelProblem("a\nb").has_value());
    EXPECT_TRUE(platform::transcriptionServerModelProblem(std::string(201, 'm')).has_value());
}

}  // namespace
