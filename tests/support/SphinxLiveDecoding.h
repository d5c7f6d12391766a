#pragma once

// A recording through the live recognizer as a dictation feeds it: 0.1-second buffers, then the
// end of input. The decoding thread is real, so the executor is driven until the analysis is
// done, for at most a minute.
#include "support/DriveExecutor.h"
#include "support/SpeechSamples.h"

#include "core/async/Channel.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ovrin::test {

inline SpeechInput bufferedInput(const std::vector<std::int16_t>& samples) {
    auto input = async::Channel<SpeechAudioBuffer>::make(std::numeric_limits<std::size_t>::max());
    for (std::size_t at = 0; at < samples.size(); at += 1600) {
        const auto count = std::min<std::size_t>(1600, samples.size() - at);
        input->send({bytesOf(samples, at, count), count});
    }
    input->finish();
    return input;
}

inline async::Task<void> analyzeToTheEnd(std::shared_ptr<SpeechAnalyzer> analyzer, SpeechInput input) {
    co_await analyzer->prepareToAnalyze(SpeechAudioFormat{});
    co_await analyzer->analyzeSequence(input);
    co_await analyzer->finalizeAndFinishThroughEndOfInput();
}

inline async::Task<std::string> finalTextOf(RecognitionResults results) {
    std::string text;
    while (auto result = co_await results->next())
        if (result->isFinal) text += (text.empty() ? "" : " ") + result->text;
    co_return text;
}

// One dictation's final results, joined; empty when the recognizer did not finish in time.
inline std::string dictatedText(platform::PocketSphinxRecognizer& recognizer,
                                const std::vector<std::int16_t>& samples) {
    async::ManualExecutor executor;
    auto analyzer = recognizer.makeAnalyzer("en-US");
    auto input = bufferedInput(samples);
    auto text = async::spawn(executor, finalTextOf(analyzer->results()));
    auto analysis = async::spawn(executor, analyzeToTheEnd(analyzer, input));
    driveUntil(
        executor, [&] { return text.isDone() && analysis.isDone(); }, std::chrono::seconds(60));
    return text.isDone() ? text.get() : "";
}

}  // namespace ovrin::test
