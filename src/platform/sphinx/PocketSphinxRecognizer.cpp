#include "platform/sphinx/PocketSphinxRecognizer.h"

#include "core/async/Completion.h"
#include "core/common/DictationFailure.h"
#include "core/speech/SpeechTexts.h"
#include "platform/sphinx/RecognizedText.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace ovrin::platform {

namespace {

constexpr SpeechAudioFormat decoderFormat{16000, 1, SpeechAudioFormat::Sample::int16};

DictationFailure failure(std::string_view text) { return DictationFailure::message(std::string(text)); }

std::exception_ptr cancellation() { return std::make_exception_ptr(CancellationError()); }

// The library logs every step of loading and decoding to standard error.
void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

}  // namespace

PocketSphinxModel PocketSphinxModel::debianEnglish() {
    const std::filesystem::path root = "/usr/share/pocketsphinx/model/en-us";
    return {root / "en-us", root / "en-us.lm.bin", root / "cmudict-en-us.dict"};
}

bool PocketSphinxModel::isInstalled() const {
    std::error_code error;
    return std::filesystem::is_regular_file(acousticModel / "mdef", error) &&
        std::filesystem::is_regular_file(languageModel, error) && std::filesystem::is_regular_file(dictionary, error);
}

struct PocketSphinxRecognizer::Decoders {
    PocketSphinxModel model;
    std::mutex mutex;
    ps_decoder_t* idle = nullptr;

    explicit Decoders(PocketSphinxModel model) : model(std::move(model)) {}
    ~Decoders() {
        if (idle) ps_free(idle);
    }

    // A decoder for a new session: the idle one, or a freshly loaded one (slow). Null when the
    // model cannot be loaded.
    ps_decoder_t* take() {
        {
            std::lock_guard lock(mutex);
            if (idle) return std::exchange(idle, nullptr);
        }
        return load();
    }

    void give(ps_decoder_t* decoder) {
        {
            std::lock_guard lock(mutex);
            if (!idle) {
                idle = decoder;
                return;
            }
        }
        ps_free(decoder);
    }

    ps_decoder_t* load() const {
        silenceLibraryLog();
        // Tuned for dictation latency: no second (flat) pass and no lattice best path, a
        // narrower beam and fewer active models per frame. Measured on this kind of machine,
        // decoding runs at about a tenth of real time and the final text of a stretch of speech
        // is ready in milliseconds, where the defaults take a few hundred at the end for no gain
        // in accuracy on dictated sentences.
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE,             //
                                       "-hmm", model.acousticModel.c_str(),  //
                                       "-lm", model.languageModel.c_str(),   //
                                       "-dict", model.dictionary.c_str(),    //
                                       "-fwdflat", "no", "-bestpath", "no",  //
                                       "-maxhmmpf", "3000", "-wbeam", "1e-20", nullptr);
        if (!config) return nullptr;
        ps_decoder_t* decoder = ps_init(config);
        cmd_ln_free_r(config);
        return decoder;
    }
};

namespace {

using Decoders = PocketSphinxRecognizer::Decoders;

// What a session's thread and its analyzer share. The analyzer's operations run on the main
// executor; the worker waits on `wake`; resolvers carry answers back.
struct Session {
    // Buffers handed to the worker and not yet decoded. Small: the real backlog waits in the
    // analyzer input, which is bounded and reports a stalled recognizer.
    static constexpr std::size_t queueLimit = 4;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> queue;
    bool finishing = false;
    bool cancelled = false;
    bool loaded = false;
    bool exited = false;
    std::exception_ptr error;
    std::optional<async::Resolver<void>> loadWaiter;
    std::optional<async::Resolver<void>> roomWaiter;
    std::optional<async::Resolver<void>> finishWaiter;
    std::optional<async::Resolver<void>> exitWaiter;

    RecognitionResults results = async::Channel<RecognitionResult>::make(std::numeric_limits<std::size_t>::max());
    std::shared_ptr<DecodingProgress> progress;

    // With the lock held.
    void settle(std::optional<async::Resolver<void>>& waiter, std::exception_ptr outcome) {
        if (!waiter) return;
        if (outcome) waiter->reject(outcome);
        else waiter->resolve();
        waiter.reset();
    }
};

// Decodes one session's audio on its own thread.
class Decoding {
public:
    Decoding(Session& session, ps_decoder_t* decoder) : session_(session), decoder_(decoder) {}

    void start() { ps_start_utt(decoder_); }

    void process(const std::string& audio) {
        if (audio.size() < 2) return;
        samples_.resize(audio.size() / 2);
        std::memcpy(samples_.data(), audio.data(), samples_.size() * sizeof(std::int16_t));
        if (ps_process_raw(decoder_, samples_.data(), samples_.size(), FALSE, FALSE) < 0)
            throw failure(SpeechTexts::recognitionStopped);
        if (session_.progress) session_.progress->add(samples_.size());

        if (ps_get_in_speech(decoder_)) {
            inSpeech_ = true;
            std::string text = RecognizedText::partial(hypothesis());
            if (text != shown_) {
                shown_ = text;
                session_.results->send({std::move(text), false});
            }
        } else if (inSpeech_) {
            // Half a second of silence ends a stretch of speech: it is settled for good.
            settle();
            ps_start_utt(decoder_);
        }
    }

    // The end of the input: whatever is still being spoken is settled too.
    void finish() {
        if (inSpeech_) settle();
        else ps_end_utt(decoder_);
    }

    void abandon() { ps_end_utt(decoder_); }

private:
    std::string hypothesis() {
        const char* text = ps_get_hyp(decoder_, nullptr);
        return text ? text : "";
    }

    void settle() {
        ps_end_utt(decoder_);
        session_.results->send({RecognizedText::written(hypothesis()), true});
        inSpeech_ = false;
        shown_.clear();
    }

    Session& session_;
    ps_decoder_t* decoder_;
    std::vector<std::int16_t> samples_;
    bool inSpeech_ = false;
    std::string shown_;
};

void decode(std::shared_ptr<Session> session, std::shared_ptr<Decoders> decoders) {
    ps_decoder_t* decoder = decoders->take();
    {
        std::lock_guard lock(session->mutex);
        session->loaded = true;
        if (!decoder) session->error = std::make_exception_ptr(failure(SpeechTexts::recognitionUnavailable));
        session->settle(session->loadWaiter, session->error);
    }

    if (decoder) {
        Decoding decoding(*session, decoder);
        decoding.start();
        bool finished = false;
        while (true) {
            std::string audio;
            {
                std::unique_lock lock(session->mutex);
                session->wake.wait(lock,
                                   [&] { return session->cancelled || !session->queue.empty() || session->finishing; });
                if (session->cancelled) break;
                if (session->queue.empty()) {
                    finished = true;
                } else {
                    audio = std::move(session->queue.front());
                    session->queue.pop_front();
                    session->settle(session->roomWaiter, nullptr);
                }
            }
            try {
                if (finished) {
                    decoding.finish();
                    break;
                }
                decoding.process(audio);
            } catch (...) {
                std::lock_guard lock(session->mutex);
                session->error = std::current_exception();
                break;
            }
        }
        if (!finished) decoding.abandon();
        decoders->give(decoder);
    }

    std::lock_guard lock(session->mutex);
    if (session->error) session->results->fail(session->error);
    else if (session->cancelled) session->results->fail(cancellation());
    else session->results->finish();
    const std::exception_ptr outcome = session->error ? session->error : session->cancelled ? cancellation() : nullptr;
    session->settle(session->roomWaiter, outcome ? outcome : cancellation());
    session->settle(session->finishWaiter, outcome);
    session->exited = true;
    session->settle(session->exitWaiter, nullptr);
}

class PocketSphinxAnalyzer final : public SpeechAnalyzer {
public:
    PocketSphinxAnalyzer(std::shared_ptr<Decoders> decoders, std::shared_ptr<DecodingProgress> progress)
        : decoders_(std::move(decoders)) {
        session_->progress = std::move(progress);
    }

    ~PocketSphinxAnalyzer() override {
        {
            std::lock_guard lock(session_->mutex);
            session_->cancelled = true;
        }
        session_->wake.notify_one();
        if (worker_.joinable()) worker_.join();
    }

    RecognitionResults results() override { return session_->results; }

    async::Task<std::optional<SpeechAudioFormat>> bestAvailableAudioFormat() override { co_return decoderFormat; }

    async::Task<void> prepareToAnalyze(SpeechAudioFormat format) override {
        if (format != decoderFormat) throw failure(SpeechTexts::cannotPrepareRecognizerFormat);
        if (!worker_.joinable()) worker_ = std::thread(decode, session_, decoders_);
        auto loaded = [session = session_](async::Resolver<void> resolver) {
            std::lock_guard lock(session->mutex);
            session->loadWaiter = std::move(resolver);
            if (session->loaded) session->settle(session->loadWaiter, session->error);
        };
        co_await async::fromCallback<void>(loaded);
    }

    async::Task<void> analyzeSequence(SpeechInput input) override {
        auto session = session_;
        while (true) {
            auto buffer = co_await input->next();
            if (!buffer) co_return;
            auto room = [session](async::Resolver<void> resolver) {
                std::lock_guard lock(session->mutex);
                session->roomWaiter = std::move(resolver);
                if (session->cancelled) session->settle(session->roomWaiter, cancellation());
                else if (session->error) session->settle(session->roomWaiter, session->error);
                else if (session->queue.size() < Session::queueLimit) session->settle(session->roomWaiter, nullptr);
            };
            co_await async::fromCallback<void>(room);
            {
                std::lock_guard lock(session->mutex);
                session->queue.push_back(std::move(buffer->bytes));
            }
            session->wake.notify_one();
        }
    }

    async::Task<void> finalizeAndFinishThroughEndOfInput() override {
        if (!worker_.joinable()) {
            session_->results->finish();
            co_return;
        }
        auto finished = [session = session_](async::Resolver<void> resolver) {
            {
                std::lock_guard lock(session->mutex);
                session->finishing = true;
                session->finishWaiter = std::move(resolver);
                if (session->exited)
                    session->settle(session->finishWaiter,
                                    session->error           ? session->error
                                        : session->cancelled ? cancellation()
                                                             : nullptr);
            }
            session->wake.notify_one();
        };
        co_await async::fromCallback<void>(finished);
    }

    async::Task<void> cancelAndFinishNow() override {
        {
            std::lock_guard lock(session_->mutex);
            session_->cancelled = true;
            session_->queue.clear();
            session_->settle(session_->loadWaiter, cancellation());
            session_->settle(session_->roomWaiter, cancellation());
            session_->settle(session_->finishWaiter, cancellation());
        }
        session_->wake.notify_one();
        session_->results->fail(cancellation());
        if (!worker_.joinable()) co_return;
        auto exited = [session = session_](async::Resolver<void> resolver) {
            std::lock_guard lock(session->mutex);
            session->exitWaiter = std::move(resolver);
            if (session->exited) session->settle(session->exitWaiter, nullptr);
        };
        co_await async::fromCallback<void>(exited);
    }

private:
    std::shared_ptr<Decoders> decoders_;
    std::shared_ptr<Session> session_ = std::make_shared<Session>();
    std::thread worker_;
};

}  // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(PocketSphinxModel model, std::shared_ptr<DecodingProgress> progress)
    : model_(std::move(model)), progress_(std::move(progress)), decoders_(std::make_shared<Decoders>(model_)) {}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

bool PocketSphinxRecognizer::isAvailable() { return model_.isInstalled(); }

async::Task<std::optional<std::string>> PocketSphinxRecognizer::supportedLocale(std::string requested) {
    std::string normalized;
    for (char c : requested)
        normalized += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto dash = normalized.find('-');
    const std::string language = normalized.substr(0, dash);
    const std::string region =
        dash == std::string::npos ? "" : normalized.substr(dash + 1, normalized.find('-', dash + 1) - dash - 1);
    if (language == "en" && (region.empty() || region == "us")) co_return std::string(locale);
    co_return std::nullopt;
}

std::shared_ptr<SpeechAnalyzer> PocketSphinxRecognizer::makeAnalyzer(const std::string&) {
    return std::make_shared<PocketSphinxAnalyzer>(decoders_, progress_);
}

std::shared_ptr<ModelInstallation> PocketSphinxRecognizer::installationRequest(const std::string&) { return nullptr; }

}  // namespace ovrin::platform
