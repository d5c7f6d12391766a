/*
 * Pairs a live transcriber with a local transcription server. transcribe() spawns a task that
 * copies every captured chunk into a recording while forwarding it to the live transcriber; once
 * that returns, the recording goes to the server as a WAV file under a limit scaled to its length,
 * and finalText combines the live text with the answer, keeping any notice. prepare(), cancel()
 * and the vocabulary go to the live transcriber, and the terms are also kept for the server's
 * prompt.
 */
#include "core/speech/ServerFinishedSpeech.h"

#include "core/async/CancellableOperation.h"
#include "core/async/Spawn.h"
#include "core/common/CancellationError.h"
#include "core/common/DictationFailure.h"
#include "core/speech/SpeechTexts.h"
#include "core/speech/WavFile.h"

namespace ovrin {

using async::Task;
using namespace transcription_server;

namespace {

// Hands every chunk on to the live recognizer and keeps a copy, ending the forwarded stream
// the way the captured one ended.
Task<void> keepAndForward(ChunkStream captured, ChunkStream forwarded, std::shared_ptr<std::string> recording) {
    try {
        while (true) {
            auto chunk = co_await captured->next();
            if (!chunk) break;
            recording->append(*chunk);
            // The forwarded stream is bounded to 40 s of audio; a refused chunk fails it with
            // captureFellBehind, so the live transcriber sees an error instead of a gap in the
            // audio.
            if (!forwarded->send(std::move(*chunk))) {
                forwarded->fail(
                    std::make_exception_ptr(DictationFailure::message(std::string(SpeechTexts::captureFellBehind))));
                co_return;
            }
        }
        forwarded->finish();
    } catch (...) {
        // A failed capture is passed on as the same error, so the live transcriber fails with it.
        forwarded->fail(std::current_exception());
    }
}

}  // namespace

ServerFinishedSpeech::ServerFinishedSpeech(std::shared_ptr<SpeechTranscribing> live,
                                           std::shared_ptr<RecordingTranscribing> server, AnswerLimit limit,
                                           ProblemHandler onProblem)
    : live_(std::move(live)), server_(std::move(server)), limit_(limit), onProblem_(std::move(onProblem)) {}

void ServerFinishedSpeech::useVocabulary(std::vector<std::string> terms) {
    live_->useVocabulary(terms);
    terms_ = std::move(terms);
}

Task<void> ServerFinishedSpeech::prepare(std::string locale, StatusHandler onStatus, PartialHandler onPartial,
                                         ReadyHandler onReadyForAudio) {
    return live_->prepare(std::move(locale), std::move(onStatus), std::move(onPartial), std::move(onReadyForAudio));
}

Task<std::string> ServerFinishedSpeech::transcribe(ChunkStream chunks) {
    auto& task = co_await async::thisTask();
    // Cleared at the start so a notice from the previous dictation does not outlive it.
    notice_.reset();
    auto recording = std::make_shared<std::string>();
    auto forwarded = makeChunkStream();
    auto keeper = async::spawn(task.executor(), keepAndForward(chunks, forwarded, recording));

    std::string recognized;
    std::exception_ptr error;
    try {
        auto transcription = live_->transcribe(forwarded);
        recognized = co_await std::move(transcription);
    } catch (...) {
        error = std::current_exception();
    }
    // The keeper is stopped once the live transcription returns, whether it succeeded or not.
    keeper.cancel();
    if (error) std::rethrow_exception(error);
    task.throwIfCancelled();
    // Nothing was captured: the live text is the answer and the server is not asked.
    if (recording->empty()) co_return recognized;

    const double seconds = chunkDuration(*recording);
    auto wavFile = wavFileOf(*recording);
    *recording = std::string();
    const auto limit = limit_.forRecording(seconds);
    auto asking = askServer(std::move(wavFile), limit);
    auto answer = co_await std::move(asking);
    task.throwIfCancelled();
    auto final = finalText(std::move(recognized), answer);
    notice_ = std::move(final.notice);
    co_return std::move(final.text);
}

Task<ServerAnswer> ServerFinishedSpeech::askServer(std::string wavFile, async::Duration limit) {
    auto& task = co_await async::thisTask();
    auto server = server_;
    // Copies the server, the WAV file and the prompt made from the current terms, so the request
    // does not depend on this object once it starts.
    auto request = [server, wavFile = std::move(wavFile), text = prompt(terms_), limit]() mutable {
        return server->transcribe(std::move(wavFile), std::move(text), limit);
    };
    ServerAnswer answer{Outcome::failed, {}};
    std::string problem;
    try {
        auto running = async::CancellableOperation::run(limit, std::move(request));
        answer.text = co_await std::move(running);
        answer.outcome = Outcome::answered;
    } catch (const async::TimeoutError&) {
        answer.outcome = Outcome::timedOut;
        problem = "The local transcription server did not answer within the limit.";
    } catch (const std::exception& failure) {
        // Cancellation of this task propagates; any other failure becomes an answer with outcome
        // failed, and its message goes to onProblem_.
        if (task.isCancelled()) throw;
        problem = failure.what();
    }
    if (!problem.empty() && onProblem_) onProblem_(problem);
    co_return answer;
}

Task<void> ServerFinishedSpeech::cancel() { return live_->cancel(); }

}  // namespace ovrin
