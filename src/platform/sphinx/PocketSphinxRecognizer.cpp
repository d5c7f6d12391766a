#include "platform/sphinx/PocketSphinxRecognizer.h"

#include "core/async/Completion.h"
#include "core/common/DictationFailure.h"
#include "core/speech/SpeechTexts.h"
#include "core/speech/UtteranceSeams.h"
#include "platform/sphinx/CepstralMeanFile.h"
#include "platform/sphinx/RecognizedText.h"
#include "platform/sphinx/VocabularyWords.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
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

static_assert(std::is_same_v<mfcc_t, float>, "the library is built with floating-point features");

// The decoder's live cepstral mean normalisation; null when the model normalises nothing.
cmn_t* normalisation(ps_decoder_t* decoder) {
    feat_t* features = ps_get_feat(decoder);
    return features ? features->cmn_struct : nullptr;
}

std::size_t meanLength(ps_decoder_t* decoder) {
    cmn_t* cmn = normalisation(decoder);
    return cmn ? static_cast<std::size_t>(cmn->veclen) : 0;
}

std::vector<float> meanOf(ps_decoder_t* decoder) {
    std::vector<float> mean(meanLength(decoder));
    if (!mean.empty()) cmn_live_get(normalisation(decoder), mean.data());
    return mean;
}

void startFrom(ps_decoder_t* decoder, const std::vector<float>& mean) {
    if (!mean.empty() && mean.size() == meanLength(decoder)) cmn_live_set(normalisation(decoder), mean.data());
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
    std::optional<CepstralMeanFile> saved;
    DecoderVocabulary vocabulary{model.languageModel};
    PocketSphinxSearch search;
    std::mutex mutex;
    ps_decoder_t* idle = nullptr;
    std::optional<std::vector<float>> nextStart;
    UtteranceSeams::Limits seamLimits;

    // Readying the idle decoder ahead of the next session, on a thread of its own.
    std::condition_variable changed;
    std::thread preparer;
    int lent = 0;            // decoders sessions hold
    bool wanted = false;     // a preparation was asked for and has not begun
    bool preparing = false;  // the preparer holds the idle decoder
    bool stopping = false;

    Decoders(PocketSphinxModel model, std::filesystem::path savedMean, PocketSphinxSearch search)
        : model(std::move(model)), search(search) {
        if (!savedMean.empty()) saved.emplace(std::move(savedMean));
    }
    ~Decoders() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (preparer.joinable()) preparer.join();
        if (idle) ps_free(idle);
    }

    // Asks for the idle decoder to be loaded and given the current vocabulary before a session
    // needs it. It waits while a session decodes: a second decoder loaded beside a dictation
    // would take a core from it and be freed again when the session hands its own back.
    void prepareAhead() {
        {
            std::lock_guard lock(mutex);
            wanted = true;
            if (!preparer.joinable()) preparer = std::thread([this] { prepareWhenAsked(); });
        }
        changed.notify_all();
    }

    void prepareWhenAsked() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return stopping || (wanted && lent == 0); });
            if (stopping) return;
            wanted = false;
            preparing = true;
            ps_decoder_t* decoder = std::exchange(idle, nullptr);
            lock.unlock();
            if (!decoder) decoder = load();
            if (decoder) vocabulary.bringUpToDate(decoder);
            lock.lock();
            preparing = false;
            idle = decoder;
            changed.notify_all();
        }
    }

    // The idle decoder, or a freshly loaded one (slow), lent until give(). Null when the model
    // cannot be loaded; it is given back all the same.
    ps_decoder_t* borrow() {
        ps_decoder_t* decoder = nullptr;
        {
            std::unique_lock lock(mutex);
            // A decoder being readied is this borrower's sooner than a second one loaded beside it.
            changed.wait(lock, [&] { return !preparing; });
            ++lent;
            decoder = std::exchange(idle, nullptr);
        }
        return decoder ? decoder : load();
    }

    // A decoder for a new session, started from the mean asked for and with the vocabulary.
    ps_decoder_t* take() {
        ps_decoder_t* decoder = borrow();
        std::optional<std::vector<float>> start;
        {
            std::lock_guard lock(mutex);
            start = std::exchange(nextStart, std::nullopt);
        }
        if (decoder && start) startFrom(decoder, *start);
        // Between sessions, so no utterance sees its words change.
        if (decoder) vocabulary.bringUpToDate(decoder);
        return decoder;
    }

    // A session that heard speech ends with a better mean than it started with; the next run
    // starts from it.
    void remember(ps_decoder_t* decoder) {
        if (saved) saved->save(meanOf(decoder));
    }

    // A session's decoder back (null when its model failed to load).
    void give(ps_decoder_t* decoder) {
        {
            std::lock_guard lock(mutex);
            --lent;
            if (!idle) std::swap(idle, decoder);
        }
        changed.notify_all();
        if (!decoder) return;
        vocabulary.forget(decoder);
        ps_free(decoder);
    }

    ps_decoder_t* load() const {
        silenceLibraryLog();
        // Live decoding is tuned for latency: no second (flat) pass and no lattice best path, a
        // narrower beam and fewer active models per frame. Decoding then runs at about a tenth of
        // real time and the final text of a stretch of speech is ready in milliseconds; the
        // defaults take a few hundred at the end of each stretch, for about one error in a
        // hundred words fewer on dictated sentences. A file has no one waiting at the end of each
        // stretch, so it gets the library's full search, and with it the accuracy of
        // PocketSphinx's own batch decoding (bench_recognition_accuracy).
        cmd_ln_t* config = search == PocketSphinxSearch::live
            ? cmd_ln_init(nullptr, ps_args(), TRUE,             //
                          "-hmm", model.acousticModel.c_str(),  //
                          "-lm", model.languageModel.c_str(),   //
                          "-dict", model.dictionary.c_str(),    //
                          "-fwdflat", "no", "-bestpath", "no",  //
                          "-maxhmmpf", "3000", "-wbeam", "1e-20", nullptr)
            : cmd_ln_init(nullptr, ps_args(), TRUE,             //
                          "-hmm", model.acousticModel.c_str(),  //
                          "-lm", model.languageModel.c_str(),   //
                          "-dict", model.dictionary.c_str(), nullptr);
        if (!config) return nullptr;
        ps_decoder_t* decoder = ps_init(config);
        cmd_ln_free_r(config);
        if (decoder && saved)
            if (auto mean = saved->load(meanLength(decoder))) startFrom(decoder, *mean);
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
//
// A stretch of speech is one utterance of the decoder unless it runs long: reading the
// hypothesis for a partial result costs time in proportion to the utterance, and the decoder
// holds memory in proportion too. So `UtteranceSeams` closes the utterance at a quiet frame and
// the next one goes on from there. The words of the closed pieces lead every later partial
// result and the stretch's final result is all of them, so no one downstream sees the seams;
// the cepstral mean is the decoder's and carries across them as it does between utterances.
class Decoding {
public:
    Decoding(Session& session, ps_decoder_t* decoder, UtteranceSeams::Limits limits)
        : session_(session), decoder_(decoder), seams_(limits),
          endOfSpeech_(static_cast<std::size_t>(cmd_ln_int32_r(ps_get_config(decoder), "-vad_postspeech")) *
                       UtteranceSeams::frameSamples) {}

    void start() { ps_start_utt(decoder_); }

    void process(const std::string& audio) {
        if (audio.size() < 2) return;
        samples_.resize(audio.size() / 2);
        std::memcpy(samples_.data(), audio.data(), samples_.size() * sizeof(std::int16_t));
        std::span<const std::int16_t> rest(samples_);
        if (inSpeech_)
            while (auto seam = seams_.seamWithin(rest)) {
                decode(rest.first(*seam));
                closePiece();
                rest = rest.subspan(*seam);
            }
        decode(rest);
        if (session_.progress) session_.progress->add(samples_.size());

        sincePartial_ += samples_.size();
        if (ps_get_in_speech(decoder_)) {
            inSpeech_ = true;
            heardSpeech_ = true;
            afterSeam_.reset();
            if (sincePartial_ < partialSpacing) return;
            sincePartial_ = 0;
            std::string text = joined(closedText_, RecognizedText::partial(hypothesis()));
            if (text != shown_) {
                shown_ = text;
                session_.results->send({std::move(text), false});
            }
        } else if (inSpeech_ && !stillAfterSeam(rest.size())) {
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

    bool heardSpeech() const { return heardSpeech_; }

private:
    static std::string joined(std::string first, std::string_view second) {
        if (!first.empty() && !second.empty()) first += ' ';
        return first.append(second);
    }

    void decode(std::span<const std::int16_t> samples) {
        if (samples.empty()) return;
        if (ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, FALSE) < 0)
            throw failure(SpeechTexts::recognitionStopped);
    }

    std::string hypothesis() {
        const char* text = ps_get_hyp(decoder_, nullptr);
        return text ? text : "";
    }

    void closePiece() {
        ps_end_utt(decoder_);
        const std::string piece = hypothesis();
        closedText_ = joined(std::move(closedText_), RecognizedText::partial(piece));
        closedHypotheses_ = joined(std::move(closedHypotheses_), piece);
        ps_start_utt(decoder_);
        afterSeam_ = 0;
        if (session_.progress) session_.progress->addSeam();
    }

    // A new utterance hears no speech until its voice activity detection has heard enough of
    // it. Right after a seam that is not the end of the stretch; only as long a silence as ends
    // any stretch is.
    bool stillAfterSeam(std::size_t samples) {
        if (!afterSeam_) return false;
        *afterSeam_ += samples;
        return *afterSeam_ < endOfSpeech_;
    }

    void settle() {
        ps_end_utt(decoder_);
        // Written from the hypotheses themselves, so that a rule spanning a seam still applies.
        session_.results->send({RecognizedText::written(joined(closedHypotheses_, hypothesis())), true});
        inSpeech_ = false;
        sincePartial_ = partialSpacing;
        shown_.clear();
        closedText_.clear();
        closedHypotheses_.clear();
        afterSeam_.reset();
        seams_.startStretch();
    }

    // Reading the hypothesis costs time in proportion to the utterance, so however small the
    // buffers come, partial results are read at most every tenth of a second of audio: the
    // words still move as they are spoken, and a 20 ms microphone costs no more than a 100 ms one.
    static constexpr std::size_t partialSpacing = 1600;

    Session& session_;
    ps_decoder_t* decoder_;
    UtteranceSeams seams_;
    const std::size_t endOfSpeech_;  // samples of silence that end a stretch
    std::vector<std::int16_t> samples_;
    bool inSpeech_ = false;
    bool heardSpeech_ = false;
    std::size_t sincePartial_ = partialSpacing;  // samples decoded since the last partial result
    std::string shown_;
    std::string closedText_;                // the closed pieces of this stretch, as partial results show them
    std::string closedHypotheses_;          // and as the decoder gave them
    std::optional<std::size_t> afterSeam_;  // samples since the last seam while no speech is heard
};

void decode(std::shared_ptr<Session> session, std::shared_ptr<Decoders> decoders) {
    ps_decoder_t* decoder = decoders->take();
    UtteranceSeams::Limits seamLimits;
    {
        std::lock_guard lock(decoders->mutex);
        seamLimits = decoders->seamLimits;
    }
    {
        std::lock_guard lock(session->mutex);
        session->loaded = true;
        if (!decoder) session->error = std::make_exception_ptr(failure(SpeechTexts::recognitionUnavailable));
        session->settle(session->loadWaiter, session->error);
    }

    if (decoder) {
        Decoding decoding(*session, decoder, seamLimits);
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
        if (decoding.heardSpeech()) decoders->remember(decoder);
    }
    decoders->give(decoder);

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

PocketSphinxRecognizer::PocketSphinxRecognizer(PocketSphinxModel model, std::shared_ptr<DecodingProgress> progress,
                                               std::filesystem::path cepstralMeanFile, PocketSphinxSearch search)
    : model_(std::move(model)), progress_(std::move(progress)),
      decoders_(std::make_shared<Decoders>(model_, std::move(cepstralMeanFile), search)) {}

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

std::optional<std::vector<float>> PocketSphinxRecognizer::measureCepstralMean(const AudioSource& audio) {
    // The decoder that will decode the recording lends its front end and its normalisation: the
    // front end's voice activity detection keeps the frames decoding will see, and the live
    // normalisation takes them in as decoding would, without the search. A plain average over
    // the recording was tried first; decoding from it made more errors than decoding the file a
    // second time, which this reproduces at the cost of the front end alone.
    ps_decoder_t* decoder = decoders_->borrow();
    if (!decoder) {
        decoders_->give(nullptr);
        return std::nullopt;
    }
    fe_t* frontEnd = ps_get_fe(decoder);
    cmn_t* normaliser = normalisation(decoder);

    const auto length = static_cast<std::size_t>(fe_get_output_size(frontEnd));
    constexpr int block = 64;
    std::vector<mfcc_t> cepstra(block * length);
    std::vector<mfcc_t*> rows(block);
    for (int i = 0; i < block; ++i) rows[i] = cepstra.data() + i * length;
    std::size_t frames = 0;
    auto hear = [&](int32 count) {
        if (count <= 0) return;
        cmn_live(normaliser, rows.data(), FALSE, count);
        frames += static_cast<std::size_t>(count);
    };

    bool failed = !normaliser || fe_start_utt(frontEnd) < 0;
    std::vector<std::int16_t> samples;
    while (!failed) {
        auto piece = audio();
        if (!piece) break;
        samples.resize(piece->size() / 2);
        std::memcpy(samples.data(), piece->data(), samples.size() * sizeof(std::int16_t));
        const int16* at = samples.data();
        std::size_t left = samples.size();
        while (left > 0) {
            int32 count = block;
            const std::size_t before = left;
            if (fe_process_frames(frontEnd, &at, &left, rows.data(), &count, nullptr) < 0) {
                failed = true;
                break;
            }
            hear(count);
            if (count == 0 && left == before) break;
        }
    }
    int32 last = 0;
    if (!failed && fe_end_utt(frontEnd, rows[0], &last) >= 0) hear(last);
    std::optional<std::vector<float>> mean;
    if (!failed && frames > 0) {
        cmn_live_update(normaliser);
        mean = meanOf(decoder);
    }
    decoders_->give(decoder);
    return mean;
}

void PocketSphinxRecognizer::useVocabulary(std::vector<std::string> terms) {
    decoders_->vocabulary.want(std::move(terms));
}

void PocketSphinxRecognizer::prepareAhead() { decoders_->prepareAhead(); }

bool PocketSphinxRecognizer::isReadyForNextSession() const {
    ps_decoder_t* idle = nullptr;
    {
        std::lock_guard lock(decoders_->mutex);
        if (decoders_->preparing || decoders_->wanted) return false;
        idle = decoders_->idle;
    }
    // The vocabulary only looks the pointer up; it is never used here.
    return idle && decoders_->vocabulary.isUpToDate(idle);
}

void PocketSphinxRecognizer::closeLongUtterancesBy(UtteranceSeams::Limits limits) {
    std::lock_guard lock(decoders_->mutex);
    decoders_->seamLimits = limits;
}

void PocketSphinxRecognizer::startNextSessionFrom(std::vector<float> cepstralMean) {
    std::lock_guard lock(decoders_->mutex);
    decoders_->nextStart = std::move(cepstralMean);
}

}  // namespace ovrin::platform
