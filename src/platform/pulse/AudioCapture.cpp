#include "platform/pulse/AudioCapture.h"

#include "core/common/DictationFailure.h"
#include "core/speech/AudioLevel.h"
#include "core/speech/SpeechTexts.h"
#include "platform/pulse/SoxrResampler.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <string>

namespace ovrin::platform {

namespace {

DictationFailure failure(std::string_view text) { return DictationFailure::message(std::string(text)); }

struct DefaultSource {
    std::string name;
    pa_sample_spec spec{};
};

}  // namespace

// One capture: its own connection to the server, its own thread (the threaded main loop), the
// recording stream and the tap state. Everything the server's thread touches is set before the
// read callback is installed and read only with the main loop's lock held.
struct AudioCapture::Engine {
    pa_threaded_mainloop* mainloop = nullptr;
    bool mainloopStarted = false;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    CaptureFormat format;
    std::unique_ptr<PCMEncoder> encoder;
    ChunkStream chunks;
    LevelsHandler onLevels;
    FailureHandler onFailure;

    // Configuration watching, on the server's thread: the default source and the source the
    // stream reads, as they were when capture started.
    bool running = false;
    std::string defaultSource;
    std::uint32_t sourceIndex = PA_INVALID_INDEX;
    std::function<void()> noticeChange;
    std::atomic<bool> changeNoticed{false};

    // onFailure is called at most once per capture, whoever notices first.
    std::atomic<bool> failureReported{false};

    void reportFailure(const std::string& text, const FailureHandler& handler) {
        if (!failureReported.exchange(true) && handler) handler(text);
    }

    void reportChange() {
        if (running && !changeNoticed.exchange(true) && noticeChange) noticeChange();
    }

    // One captured buffer, on the server's thread.
    void tap(std::span<const std::byte> buffer) {
        AudioChunk chunk;
        try {
            chunk = encoder->encode(buffer);
        } catch (...) {
            chunks->fail(std::current_exception());
            reportFailure(std::string(SpeechTexts::microphoneAudioNotProcessed), onFailure);
            return;
        }
        if (onLevels) onLevels(AudioLevel::levels(chunk, 4), chunkDuration(chunk));
        if (chunk.empty()) return;
        // A stream that already ended (after a failure) takes nothing more and says nothing more.
        if (!chunks->send(std::move(chunk)) && !chunks->isEnded()) {
            chunks->fail(std::make_exception_ptr(failure(SpeechTexts::captureFellBehind)));
            reportFailure(std::string(SpeechTexts::captureFellBehind), onFailure);
        }
    }
};

namespace {

using Engine = AudioCapture::Engine;

pa_usec_t microseconds(std::chrono::milliseconds limit) { return static_cast<pa_usec_t>(limit.count()) * 1000; }

// Waits, with the main loop's lock held, until `done` holds or `limit` passes; the main loop's
// thread signals after every event that might matter.
template <typename Done>
bool waitFor(Engine& engine, Done done, std::chrono::milliseconds limit) {
    struct Timer {
        pa_threaded_mainloop* mainloop;
        bool fired = false;
    } timer{engine.mainloop};
    pa_time_event* event = pa_context_rttime_new(
        engine.context, pa_rtclock_now() + microseconds(limit),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* timer = static_cast<Timer*>(userdata);
            timer->fired = true;
            pa_threaded_mainloop_signal(timer->mainloop, 0);
        },
        &timer);
    while (!done() && !timer.fired) pa_threaded_mainloop_wait(engine.mainloop);
    if (event) pa_threaded_mainloop_get_api(engine.mainloop)->time_free(event);
    return done();
}

// Waits for an operation to end; cancels it when the server does not answer in time, so its
// callback never sees the caller's state after this returns.
template <typename Done>
bool finish(Engine& engine, pa_operation* operation, Done done) {
    if (!operation) return false;
    const bool answered = waitFor(engine, done, AudioCapture::serverTimeout);
    if (!answered) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return answered;
}

void contextStateChanged(pa_context* context, void* userdata) {
    auto* engine = static_cast<Engine*>(userdata);
    pa_threaded_mainloop_signal(engine->mainloop, 0);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) engine->reportChange();
}

void streamStateChanged(pa_stream* stream, void* userdata) {
    auto* engine = static_cast<Engine*>(userdata);
    pa_threaded_mainloop_signal(engine->mainloop, 0);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) engine->reportChange();
}

void streamMoved(pa_stream*, void* userdata) { static_cast<Engine*>(userdata)->reportChange(); }

void streamReadable(pa_stream* stream, size_t, void* userdata) {
    auto* engine = static_cast<Engine*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        // No data with a size is a hole in the recording: nothing to convert.
        if (data) engine->tap(std::span(static_cast<const std::byte*>(data), bytes));
        pa_stream_drop(stream);
    }
}

void defaultSourceMayHaveChanged(pa_context*, const pa_server_info* info, void* userdata) {
    auto* engine = static_cast<Engine*>(userdata);
    if (!info) return;
    const std::string now = info->default_source_name ? info->default_source_name : "";
    if (now != engine->defaultSource) engine->reportChange();
}

void serverEvent(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* userdata) {
    auto* engine = static_cast<Engine*>(userdata);
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && type == PA_SUBSCRIPTION_EVENT_REMOVE && index == engine->sourceIndex) {
        engine->reportChange();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE) {
        if (pa_operation* operation = pa_context_get_server_info(context, defaultSourceMayHaveChanged, engine))
            pa_operation_unref(operation);
    }
}

// Starts the engine's main loop and connects to the server. The lock is not held on return.
bool connect(Engine& engine) {
    engine.mainloop = pa_threaded_mainloop_new();
    if (!engine.mainloop) return false;
    engine.context = pa_context_new(pa_threaded_mainloop_get_api(engine.mainloop), "Ovrin");
    if (!engine.context) return false;
    pa_context_set_state_callback(engine.context, contextStateChanged, &engine);
    // Never start a server of our own: no server means no microphone.
    if (pa_context_connect(engine.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    if (pa_threaded_mainloop_start(engine.mainloop) < 0) return false;
    engine.mainloopStarted = true;

    pa_threaded_mainloop_lock(engine.mainloop);
    const bool connected = waitFor(
        engine, [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(engine.context)) || pa_context_get_state(engine.context) == PA_CONTEXT_READY; },
        AudioCapture::serverTimeout);
    const bool ready = connected && pa_context_get_state(engine.context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(engine.mainloop);
    return ready;
}

// The server's default source and its format, with the lock held.
std::optional<DefaultSource> queryDefaultSource(Engine& engine) {
    struct Query {
        bool done = false;
        std::optional<DefaultSource> source;
        pa_threaded_mainloop* mainloop;
    } query{false, std::nullopt, engine.mainloop};

    auto serverAnswered = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* query = static_cast<Query*>(userdata);
        if (info && info->default_source_name && *info->default_source_name)
            query->source = DefaultSource{info->default_source_name, {}};
        query->done = true;
        pa_threaded_mainloop_signal(query->mainloop, 0);
    };
    if (!finish(engine, pa_context_get_server_info(engine.context, serverAnswered, &query), [&] { return query.done; }) ||
        !query.source)
        return std::nullopt;

    struct SourceQuery {
        bool done = false;
        std::optional<pa_sample_spec> spec;
        pa_threaded_mainloop* mainloop;
    } sourceQuery{false, std::nullopt, engine.mainloop};
    auto sourceAnswered = [](pa_context*, const pa_source_info* info, int last, void* userdata) {
        auto* query = static_cast<SourceQuery*>(userdata);
        if (info) query->spec = info->sample_spec;
        if (last) {
            query->done = true;
            pa_threaded_mainloop_signal(query->mainloop, 0);
        }
    };
    if (!finish(engine, pa_context_get_source_info_by_name(engine.context, query.source->name.c_str(), sourceAnswered, &sourceQuery),
                [&] { return sourceQuery.done; }) ||
        !sourceQuery.spec)
        return std::nullopt;
    query.source->spec = *sourceQuery.spec;
    return query.source;
}

// Ends the connection and its thread; from any thread but the engine's own.
void tearDown(Engine& engine) {
    if (!engine.mainloop) return;
    pa_threaded_mainloop_lock(engine.mainloop);
    engine.running = false;
    if (engine.stream) {
        pa_stream_set_read_callback(engine.stream, nullptr, nullptr);
        pa_stream_set_state_callback(engine.stream, nullptr, nullptr);
        pa_stream_set_moved_callback(engine.stream, nullptr, nullptr);
        pa_stream_disconnect(engine.stream);
        pa_stream_unref(engine.stream);
        engine.stream = nullptr;
    }
    if (engine.context) {
        pa_context_set_subscribe_callback(engine.context, nullptr, nullptr);
        pa_context_set_state_callback(engine.context, nullptr, nullptr);
        pa_context_disconnect(engine.context);
        pa_context_unref(engine.context);
        engine.context = nullptr;
    }
    pa_threaded_mainloop_unlock(engine.mainloop);
    if (engine.mainloopStarted) pa_threaded_mainloop_stop(engine.mainloop);
    pa_threaded_mainloop_free(engine.mainloop);
    engine.mainloop = nullptr;
}

std::string serverError(Engine& engine) {
    return pa_strerror(engine.context ? pa_context_errno(engine.context) : PA_ERR_UNKNOWN);
}

}  // namespace

AudioCapture::AudioCapture(async::Executor& mainExecutor)
    : executor_(mainExecutor), self_(std::make_shared<AudioCapture*>(this)) {}

AudioCapture::~AudioCapture() {
    *self_ = nullptr;
    stop();
}

std::optional<CaptureFormat> AudioCapture::inputFormat() const {
    if (!engine_) return std::nullopt;
    return engine_->format;
}

bool AudioCapture::isAuthorized() {
    Engine engine;
    bool found = false;
    if (connect(engine)) {
        pa_threaded_mainloop_lock(engine.mainloop);
        found = queryDefaultSource(engine).has_value();
        pa_threaded_mainloop_unlock(engine.mainloop);
    }
    tearDown(engine);
    return found;
}

ChunkStream AudioCapture::start() {
    stop();

    auto engine = std::make_shared<Engine>();
    if (!connect(*engine)) {
        tearDown(*engine);
        throw failure(SpeechTexts::noMicrophone);
    }

    pa_threaded_mainloop_lock(engine->mainloop);
    auto unlockAndStop = [&] {
        pa_threaded_mainloop_unlock(engine->mainloop);
        if (engine_ == engine) stop();
        else tearDown(*engine);
    };

    const auto source = queryDefaultSource(*engine);
    if (!source || source->spec.rate == 0 || source->spec.channels == 0) {
        unlockAndStop();
        throw failure(SpeechTexts::noMicrophone);
    }

    engine->defaultSource = source->name;
    engine->chunks = async::Channel<AudioChunk>::make(chunkCapacity);
    engine->onLevels = onLevels;
    engine->onFailure = onFailure;

    // Float samples at the source's own rate and channel count: the server neither resamples
    // nor mixes, and the conversion here happens once, at high quality.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, source->spec.rate, source->spec.channels};
    engine->stream = pa_stream_new(engine->context, "Dictation", &spec, nullptr);
    if (!engine->stream) {
        const std::string error = serverError(*engine);
        unlockAndStop();
        throw SoundServerError(error);
    }
    pa_stream_set_state_callback(engine->stream, streamStateChanged, engine.get());

    engine_ = engine;
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(requestedFrames * pa_frame_size(&spec));
    // No device named: the default source, at the rate it runs at.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_FIX_RATE | PA_STREAM_ADJUST_LATENCY);
    const bool connected = pa_stream_connect_record(engine->stream, nullptr, &attributes, flags) >= 0 &&
                           waitFor(*engine, [&] {
                               const auto state = pa_stream_get_state(engine->stream);
                               return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                           }, serverTimeout) &&
                           pa_stream_get_state(engine->stream) == PA_STREAM_READY;
    if (!connected) {
        const std::string error = serverError(*engine);
        unlockAndStop();
        throw SoundServerError(error);
    }

    // The encoder is made for the format the server actually delivers, before the first buffer
    // can reach it: the read callback is installed only afterwards.
    const pa_sample_spec* actual = pa_stream_get_sample_spec(engine->stream);
    engine->format = CaptureFormat{static_cast<double>(actual->rate), actual->channels, CaptureFormat::Sample::float32};
    if (actual->rate == 0 || actual->channels == 0) {
        unlockAndStop();
        throw failure(SpeechTexts::noMicrophone);
    }
    try {
        engine->encoder = std::make_unique<PCMEncoder>(engine->format, SoxrResampler::factory());
    } catch (...) {
        unlockAndStop();
        throw;
    }
    pa_stream_set_read_callback(engine->stream, streamReadable, engine.get());
    pa_stream_set_moved_callback(engine->stream, streamMoved, engine.get());

    engine->sourceIndex = pa_stream_get_device_index(engine->stream);
    engine->noticeChange = [&executor = executor_, self = std::weak_ptr(self_), weakEngine = std::weak_ptr(engine)] {
        executor.post([self, weakEngine] {
            auto owner = self.lock();
            auto engine = weakEngine.lock();
            if (owner && *owner && engine) (*owner)->configurationChanged(engine);
        });
    };
    pa_context_set_subscribe_callback(engine->context, serverEvent, engine.get());
    if (pa_operation* operation = pa_context_subscribe(
            engine->context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE), nullptr, nullptr))
        pa_operation_unref(operation);
    engine->running = true;
    // A change that happened while connecting is caught by comparing once more now.
    if (pa_operation* operation = pa_context_get_server_info(engine->context, defaultSourceMayHaveChanged, engine.get()))
        pa_operation_unref(operation);
    pa_threaded_mainloop_unlock(engine->mainloop);
    return engine->chunks;
}

void AudioCapture::configurationChanged(const std::shared_ptr<Engine>& engine) {
    // A notice from a capture that has since been stopped or replaced changes nothing.
    if (engine != engine_) return;
    const std::string text(SpeechTexts::microphoneChanged);
    engine->chunks->fail(std::make_exception_ptr(failure(text)));
    stop();
    engine->reportFailure(text, onFailure);
}

void AudioCapture::stop() {
    if (!engine_) return;
    if (engine_->mainloop && pa_threaded_mainloop_in_thread(engine_->mainloop)) {
        // Called from one of this capture's own callbacks: its thread cannot stop itself, so the
        // main executor does it.
        executor_.post([self = std::weak_ptr(self_), weakEngine = std::weak_ptr(engine_)] {
            auto owner = self.lock();
            if (owner && *owner && (*owner)->engine_ == weakEngine.lock()) (*owner)->stop();
        });
        return;
    }
    auto engine = std::exchange(engine_, nullptr);
    tearDown(*engine);
    engine->chunks->finish();
}

}  // namespace ovrin::platform
