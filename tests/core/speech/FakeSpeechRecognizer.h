/*
 * Test doubles for the speech recognition interfaces; each keeps its settings and its record of
 * calls in public fields that the test reads and writes directly. FakeSpeechRecognizer answers
 * locale lookups from its map and hands out one shared FakeSpeechAnalyzer from every makeAnalyzer
 * call, keeping a copy of the vocabulary at that moment. The analyzer's results are whatever goes
 * through its channel: the test sends results itself, finalizing sends finalResults and then
 * finishes the channel, and cancelling fails the channel with CancellationError. Analysis stores
 * each buffer it reads and can be set to stall, to throw after the first buffer, or to end the
 * input after it.
 */
#pragma once

#include "core/async/Completion.h"
#include "core/speech/SpeechRecognizer.h"

#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovrin::test {

// A recognizer session driven by the test: results are whatever the test sends into
// `resultsChannel`; analysis takes inputs as they come unless told to stall, fail or end the
// input early; every call is counted.
class FakeSpeechAnalyzer : public SpeechAnalyzer {
public:
    // The capacity is the largest size_t, so the channel sets no practical limit on how many
    // results are queued.
    RecognitionResults resultsChannel =
        async::Channel<RecognitionResult>::make(std::numeric_limits<std::size_t>::max());
    // Returned by bestAvailableAudioFormat; set it to nullopt to act as a recognizer with no
    // usable format.
    std::optional<SpeechAudioFormat> format = SpeechAudioFormat{};

    // Analysis behaviour.
    bool stalls = false;  // never reads the input
    // When set, it is rethrown after the first buffer is stored, so received holds one buffer and
    // analysisReturned stays false.
    std::exception_ptr failsAfterFirstInput;
    bool endsInputAfterFirst = false;  // stops reading and terminates the input

    // Results that finalizing settles, before it ends the results.
    std::vector<RecognitionResult> finalResults;

    std::vector<SpeechAudioBuffer> received;
    std::optional<SpeechAudioFormat> preparedWith;
    int analyzeCalls = 0;
    int finalizeCalls = 0;
    int cancelCalls = 0;
    // Set only when the read loop ends by itself, either at end of input or after
    // endsInputAfterFirst, and never after a rethrown error.
    bool analysisReturned = false;

    RecognitionResults results() override { return resultsChannel; }

    async::Task<std::optional<SpeechAudioFormat>> bestAvailableAudioFormat() override { co_return format; }

    async::Task<void> prepareToAnalyze(SpeechAudioFormat chosen) override {
        preparedWith = chosen;
        co_return;
    }

    async::Task<void> analyzeSequence(SpeechInput input) override {
        ++analyzeCalls;
        if (stalls) {
            auto never = async::Completion<void>::make();
            // Nothing in the fake fulfils this completion, so analysis waits here and reads no
            // input unless the wait ends some other way.
            co_await never->waitOrCancel();
        }
        while (auto buffer = co_await input->next()) {
            received.push_back(std::move(*buffer));
            if (failsAfterFirstInput) std::rethrow_exception(failsAfterFirstInput);
            if (endsInputAfterFirst) {
                input->finish();
                break;
            }
        }
        analysisReturned = true;
    }

    async::Task<void> finalizeAndFinishThroughEndOfInput() override {
        ++finalizeCalls;
        // Results are sent before finish, so a reader sees all of finalResults and then the end.
        for (const auto& result : finalResults) resultsChannel->send(result);
        resultsChannel->finish();
        co_return;
    }

    async::Task<void> cancelAndFinishNow() override {
        ++cancelCalls;
        // Fails the channel instead of finishing it, so a reader of results gets a
        // CancellationError.
        resultsChannel->fail(std::make_exception_ptr(CancellationError()));
        co_return;
    }
};

class FakeModelInstallation : public ModelInstallation {
public:
    int calls = 0;
    // When set, it is rethrown after the call is counted.
    std::exception_ptr error;
    async::Task<void> downloadAndInstall() override {
        ++calls;
        if (error) std::rethrow_exception(error);
        co_return;
    }
};

class FakeSpeechRecognizer : public SpeechRecognizer {
public:
    bool available = true;
    std::map<std::string, std::string> supported{{"en-US", "en_US"}};
    // Null unless the test sets one, and installationRequest returns it for any locale.
    std::shared_ptr<FakeModelInstallation> installation;
    // Every makeAnalyzer call returns this same instance, so its counters and received buffers add
    // up across sessions.
    std::shared_ptr<FakeSpeechAnalyzer> analyzer = std::make_shared<FakeSpeechAnalyzer>();
    std::vector<std::string> analyzersMadeFor;
    // The vocabulary when each analyzer was made.
    std::vector<std::vector<std::string>> vocabularyOfAnalyzers;
    std::vector<std::string> vocabulary;

    bool isAvailable() override { return available; }
    // Answers with the mapped value, not the asked locale, so "en-US" yields "en_US"; locales
    // missing from the map yield nullopt.
    async::Task<std::optional<std::string>> supportedLocale(std::string locale) override {
        auto found = supported.find(locale);
        if (found == supported.end()) co_return std::nullopt;
        co_return found->second;
    }
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const std::string& locale) override {
        analyzersMadeFor.push_back(locale);
        // Copies the vocabulary as it is now, so a later useVocabulary does not change what
        // earlier analyzers were made with.
        vocabularyOfAnalyzers.push_back(vocabulary);
        return analyzer;
    }
    std::shared_ptr<ModelInstallation> installationRequest(const std::string&) override { return installation; }
    void useVocabulary(std::vector<std::string> terms) override { vocabulary = std::move(terms); }
};

}  // namespace ovrin::test
