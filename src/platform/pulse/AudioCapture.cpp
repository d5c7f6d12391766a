#include "platform/pulse/AudioCapture.h"

#include "core/common/DictationFailure.h"
#include "core/speech/AudioLevel.h"
#include "core/speech/ChunkGatherer.h"
#include "core/speech/SpeechTexts.h"
#include "platform/pulse/CaptureFailures.h"
#include "platform/pulse/PulseHandles.h"
#include "platform/pulse/SoxrResampler.h"

#include <atomic>
#include <mutex>
#include <string>

namespace ovrin::platform {

namespace {

DictationFailure failure(std::string_view text) { return DictationFailure::message(std::string(text)); }

std::string describe(const pa_sample_spec& spec) {
    return std::to_string(spec.rate) + " Hz, " + std::to_string(spec.channels) + " channel(s)";
}

}  // namespace

// One capture: its own connection to the server on its own thread (a threaded main loop). The
// thread opens the recording one answer at a time (connect, ask for the default source and its
// format, open a stream on it), then converts every buffer. The step and the PulseAudio objects
// belong to that thread; the calling thread only launches it and, to stop, ends it.
class AudioCapture::Engine : public std::enable_shared_from_this<Engine> {
public:
    Engine(async::Executor& executor, std::weak_ptr<AudioCapture*> owner, Logger log, ResamplerFactory makeResampler,
           LevelsHandler onLevels, FailureHandler onFailure, StartedHandler onStarted)
        : chunks(makeChunkStream()), executor_(executor), owner_(std::move(owner)),
          log_(std::move(log)), makeResampler_(std::move(makeResampler)), onLevels_(std::move(onLevels)),
          onFailure_(std::move(onFailure)), onStarted_(std::move(onStarted)) {}

    ~Engine() { shutDown(); }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts the thread, which takes it from there. False when there is no thread to start.
    bool launch() {
        mainloop_.reset(pa_threaded_mainloop_new());
        if (!mainloop_) return false;
        pa_mainloop_api_once(
            api(), [](pa_mainloop_api*, void* self) { static_cast<Engine*>(self)->connect(); }, this);
        return pa_threaded_mainloop_start(mainloop_.get()) >= 0;
    }

    // Ends the thread, then lets go of the server: the callbacks have all returned and none
    // runs again. From any thread but the engine's own.
    void shutDown() {
        if (mainloop_) pa_threaded_mainloop_stop(mainloop_.get());
        deadline_.reset();
        subscription_.reset();
        query_.reset();
        stream_.reset();
        context_.reset();
        mainloop_.reset();
    }

    // The last, short chunk of a recording. Only once the thread has stopped.
    void handOnTheRest() {
        if (auto rest = gatherer_.rest()) chunks->send(std::move(*rest));
    }

    bool runsOnThisThread() const { return mainloop_ && pa_threaded_mainloop_in_thread(mainloop_.get()); }

    std::optional<CaptureFormat> format() const {
        std::lock_guard lock(formatMutex_);
        return format_;
    }

    // onFailure is called at most once per capture, whoever notices first.
    void reportFailure(const std::string& text) {
        if (!failureReported_.exchange(true) && onFailure_) onFailure_(text);
    }

    // The capture cannot go on: tells the owner, on the main executor, which ends the stream
    // with `text` and stops the capture. `detail` is the server's side of it, for the log.
    void end(std::string_view text, const std::string& detail) {
        if (step_ == Step::ended) return;
        step_ = Step::ended;
        deadline_.reset();
        log_.error(detail + " (the user is told: " + std::string(text) + ")");
        executor_.post([owner = owner_, engine = weak_from_this(), text = std::string(text)] {
            auto capture = owner.lock();
            auto self = engine.lock();
            if (capture && *capture && self) (*capture)->ended(self, text);
        });
    }

    const ChunkStream chunks;

private:
    enum class Step { connecting, openingStream, recording, ended };

    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(mainloop_.get()); }
    std::string serverError() const { return pa_strerror(pa_context_errno(context_.get())); }
    bool connectionAlive() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())); }

    void failAt(CaptureStep step, std::string_view doing) {
        const int code = pa_context_errno(context_.get());
        end(captureFailureText(step, code), std::string(doing) + ": " + pa_strerror(code));
    }

    // Never start a server of our own: no server means no microphone.
    void connect() {
        context_.reset(pa_context_new(api(), "Ovrin"));
        if (!context_) return end(SpeechTexts::soundServerStopped, "Could not create a sound server connection");
        pa_context_set_state_callback(context_.get(), contextChanged, this);
        deadline_ = pulse::makeTimer(context_.get(), api(), serverTimeout, deadlinePassed, this);
        if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            failAt(CaptureStep::connecting, "Could not connect to the sound server");
    }

    void connectionChanged() {
        const auto state = pa_context_get_state(context_.get());
        if (state == PA_CONTEXT_READY && step_ == Step::connecting) {
            step_ = Step::openingStream;
            return askForDefaultSource();
        }
        if (PA_CONTEXT_IS_GOOD(state)) return;
        switch (step_) {
        case Step::connecting: return failAt(CaptureStep::connecting, "Could not connect to the sound server");
        case Step::openingStream:
            return failAt(CaptureStep::openingStream, "The sound server failed while opening the recording");
        case Step::recording:
            return end(SpeechTexts::soundServerStopped, "The sound server connection failed: " + serverError());
        case Step::ended: return;
        }
    }

    void askForDefaultSource() {
        query_.reset(pa_context_get_server_info(context_.get(), serverAnswered, this));
        if (!query_) failAt(CaptureStep::openingStream, "Could not ask the sound server for its default source");
    }

    void defaultSourceNamed(const pa_server_info* info) {
        if (step_ != Step::openingStream) return;
        if (!info || !info->default_source_name || !*info->default_source_name)
            return end(SpeechTexts::noMicrophone, "The sound server has no default source");
        defaultSource_ = info->default_source_name;
        query_.reset(pa_context_get_source_info_by_name(context_.get(), defaultSource_.c_str(), sourceAnswered, this));
        if (!query_) failAt(CaptureStep::openingStream, "Could not ask the sound server about " + defaultSource_);
    }

    void sourceDescribed(const pa_source_info* info, int last) {
        if (step_ != Step::openingStream) return;
        if (info) sourceSpec_ = info->sample_spec;
        if (!last) return;
        if (!sourceSpec_ || sourceSpec_->rate == 0 || sourceSpec_->channels == 0)
            return end(SpeechTexts::noMicrophone,
                       "The default source " + defaultSource_ + " is gone or reports no format");
        openStream(*sourceSpec_);
    }

    // Float samples at the source's own rate and channel count: the server neither resamples
    // nor mixes, and the conversion here happens once, at high quality.
    void openStream(const pa_sample_spec& source) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, source.rate, source.channels};
        stream_.reset(pa_stream_new(context_.get(), "Dictation", &spec, nullptr));
        if (!stream_)
            return failAt(CaptureStep::openingStream, "Could not create a recording stream for " + describe(source));
        pa_stream_set_state_callback(stream_.get(), streamChanged, this);
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(requestedFrames * pa_frame_size(&spec));
        // No device named: the default source, at the rate it runs at.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_FIX_RATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream_.get(), nullptr, &attributes, flags) < 0)
            failAt(CaptureStep::openingStream, "Could not open the recording stream");
    }

    void recordingChanged() {
        const auto state = pa_stream_get_state(stream_.get());
        if (state == PA_STREAM_READY && step_ == Step::openingStream) return beginRecording();
        if (PA_STREAM_IS_GOOD(state)) return;
        if (!connectionAlive())
            return end(SpeechTexts::soundServerStopped, "The sound server connection failed: " + serverError());
        if (step_ == Step::openingStream)
            return failAt(CaptureStep::openingStream, "The sound server refused the recording stream");
        if (step_ == Step::recording)
            end(SpeechTexts::microphoneChanged, "The recording stream ended: " + serverError());
    }

    // The encoder is made for the format the server actually delivers, before the first buffer
    // can reach it: the read callback is installed only afterwards.
    void beginRecording() {
        const pa_sample_spec actual = *pa_stream_get_sample_spec(stream_.get());
        if (actual.rate == 0 || actual.channels == 0)
            return end(SpeechTexts::noMicrophone, "The recording stream reports no format");
        const CaptureFormat format{static_cast<double>(actual.rate), actual.channels, CaptureFormat::Sample::float32};
        try {
            encoder_ = std::make_unique<PCMEncoder>(format, makeResampler_);
        } catch (const DictationFailure& failure) {
            return end(failure.text(), "No converter from " + describe(actual) + " to chunks");
        } catch (const std::exception& error) {
            return end(SpeechTexts::unsupportedMicrophoneFormat,
                       "No converter from " + describe(actual) + ": " + error.what());
        }
        pa_stream_set_read_callback(stream_.get(), streamReadable, this);
        pa_stream_set_moved_callback(stream_.get(), streamMoved, this);
        sourceIndex_ = pa_stream_get_device_index(stream_.get());
        pa_context_set_subscribe_callback(context_.get(), serverEvent, this);
        subscription_.reset(pa_context_subscribe(
            context_.get(),
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE), nullptr,
            nullptr));
        step_ = Step::recording;
        deadline_.reset();
        {
            std::lock_guard lock(formatMutex_);
            format_ = format;
        }
        log_.info("Recording " + defaultSource_ + " at " + describe(actual));
        if (onStarted_) onStarted_();
        // A change that happened while opening is caught by comparing once more now.
        checkDefaultSource();
    }

    void checkDefaultSource() { query_.reset(pa_context_get_server_info(context_.get(), defaultSourceChecked, this)); }

    void defaultSourceMayHaveChanged(const pa_server_info* info) {
        if (step_ != Step::recording || !info) return;
        const std::string now = info->default_source_name ? info->default_source_name : "";
        if (now != defaultSource_)
            end(SpeechTexts::microphoneChanged,
                "The default source changed from " + defaultSource_ + " to " + (now.empty() ? "none" : now));
    }

    void serverChanged(pa_subscription_event_type_t event, std::uint32_t index) {
        if (step_ != Step::recording) return;
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && type == PA_SUBSCRIPTION_EVENT_REMOVE && index == sourceIndex_)
            end(SpeechTexts::microphoneChanged, "The source " + defaultSource_ + " was removed");
        else if (facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE) checkDefaultSource();
    }

    void readAvailable() {
        while (pa_stream_readable_size(stream_.get()) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream_.get(), &data, &bytes) < 0 || bytes == 0) return;
            // No data with a size is a hole in the recording: nothing to convert.
            if (data) tap(std::span(static_cast<const std::byte*>(data), bytes));
            pa_stream_drop(stream_.get());
        }
    }

    // One captured buffer. A failure here leaves the recording running for the owner to stop;
    // levels go on, and the ended stream takes nothing more.
    void tap(std::span<const std::byte> buffer) {
        AudioChunk chunk;
        try {
            chunk = encoder_->encode(buffer);
        } catch (const std::exception& error) {
            if (!chunks->isEnded())
                log_.error(std::string("A captured buffer could not be converted: ") + error.what());
            failWith(SpeechTexts::microphoneAudioNotProcessed);
            return;
        }
        // The meter moves with every buffer; the recognizer gets them gathered.
        if (onLevels_) onLevels_(AudioLevel::levels(chunk, 4), chunkDuration(chunk));
        if (chunk.empty()) return;
        auto gathered = gatherer_.add(std::move(chunk));
        if (!gathered) return;
        if (!chunks->send(std::move(*gathered)) && !chunks->isEnded()) failWith(SpeechTexts::captureFellBehind);
    }

    void failWith(std::string_view text) {
        chunks->fail(std::make_exception_ptr(failure(text)));
        reportFailure(std::string(text));
    }

    // Callbacks from the main loop's thread, with its lock held.
    static void contextChanged(pa_context*, void* self) { static_cast<Engine*>(self)->connectionChanged(); }
    static void serverAnswered(pa_context*, const pa_server_info* info, void* self) {
        static_cast<Engine*>(self)->defaultSourceNamed(info);
    }
    static void sourceAnswered(pa_context*, const pa_source_info* info, int last, void* self) {
        static_cast<Engine*>(self)->sourceDescribed(info, last);
    }
    static void streamChanged(pa_stream*, void* self) { static_cast<Engine*>(self)->recordingChanged(); }
    static void streamReadable(pa_stream*, size_t, void* self) { static_cast<Engine*>(self)->readAvailable(); }
    static void streamMoved(pa_stream*, void* self) {
        auto* engine = static_cast<Engine*>(self);
        if (engine->step_ == Step::recording)
            engine->end(SpeechTexts::microphoneChanged, "The sound server moved the recording");
    }
    static void defaultSourceChecked(pa_context*, const pa_server_info* info, void* self) {
        static_cast<Engine*>(self)->defaultSourceMayHaveChanged(info);
    }
    static void serverEvent(pa_context*, pa_subscription_event_type_t event, std::uint32_t index, void* self) {
        static_cast<Engine*>(self)->serverChanged(event, index);
    }
    static void deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* engine = static_cast<Engine*>(self);
        if (engine->step_ == Step::connecting || engine->step_ == Step::openingStream)
            engine->end(SpeechTexts::soundServerStopped,
                        "The sound server did not open the recording within " + std::to_string(serverTimeout.count()) +
                            " ms");
    }

    async::Executor& executor_;
    std::weak_ptr<AudioCapture*> owner_;
    Logger log_;
    ResamplerFactory makeResampler_;
    const LevelsHandler onLevels_;
    const FailureHandler onFailure_;
    const StartedHandler onStarted_;
    std::atomic<bool> failureReported_{false};

    // Released in the reverse order, after the thread has stopped (see shutDown).
    pulse::Mainloop mainloop_;
    pulse::Context context_;
    pulse::Stream stream_;
    pulse::Operation query_;
    pulse::Operation subscription_;
    pulse::Timer deadline_;

    // On the main loop's thread only.
    Step step_ = Step::connecting;
    std::string defaultSource_;
    std::optional<pa_sample_spec> sourceSpec_;
    std::uint32_t sourceIndex_ = PA_INVALID_INDEX;
    std::unique_ptr<PCMEncoder> encoder_;
    ChunkGatherer gatherer_;

    mutable std::mutex formatMutex_;
    std::optional<CaptureFormat> format_;
};

AudioCapture::AudioCapture(async::Executor& mainExecutor, std::shared_ptr<DiagnosticLog> log,
                           ResamplerFactory makeResampler)
    : executor_(mainExecutor), log_(std::move(log)),
      makeResampler_(makeResampler ? std::move(makeResampler) : SoxrResampler::factory()),
      self_(std::make_shared<AudioCapture*>(this)) {}

AudioCapture::~AudioCapture() {
    *self_ = nullptr;
    stop();
}

std::optional<CaptureFormat> AudioCapture::inputFormat() const {
    if (!engine_) return std::nullopt;
    return engine_->format();
}

ChunkStream AudioCapture::start() {
    stop();
    const Logger logger = log_ ? Logger(*log_, std::string(dictationLogSubsystem), std::string(logCategory)) : Logger();
    auto engine = std::make_shared<Engine>(executor_, self_, logger, makeResampler_, onLevels, onFailure, onStarted);
    engine_ = engine;
    if (!engine->launch())
        engine->end(SpeechTexts::soundServerStopped, "Could not start the capture's sound server thread");
    return engine->chunks;
}

void AudioCapture::ended(const std::shared_ptr<Engine>& engine, const std::string& text) {
    // A notice from a capture that has since been stopped or replaced changes nothing.
    if (engine != engine_) return;
    engine->chunks->fail(std::make_exception_ptr(failure(text)));
    stop();
    engine->reportFailure(text);
}

void AudioCapture::stop() {
    if (!engine_) return;
    if (engine_->runsOnThisThread()) {
        // Called from one of this capture's own callbacks: its thread cannot stop itself, so the
        // main executor does it.
        executor_.post([self = std::weak_ptr(self_), weakEngine = std::weak_ptr(engine_)] {
            auto owner = self.lock();
            if (owner && *owner && (*owner)->engine_ == weakEngine.lock()) (*owner)->stop();
        });
        return;
    }
    auto engine = std::exchange(engine_, nullptr);
    engine->shutDown();
    engine->handOnTheRest();
    engine->chunks->finish();
}

}  // namespace ovrin::platform
