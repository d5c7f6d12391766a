#include "platform/pulse/SoundServerMonitor.h"

#include "platform/pulse/PulseHandles.h"

#include <atomic>
#include <string>

namespace ovrin::platform {

// The monitor's connection and its thread. Everything but the answer belongs to that thread,
// except before it starts and after it has stopped.
class SoundServerMonitor::Connection {
public:
    explicit Connection(Logger log) : log_(std::move(log)) {}
    ~Connection() { shutDown(); }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The first attempt is made here, before the thread starts: connecting never waits for the
    // server, but a server that is not there at all says so at once.
    void launch() {
        mainloop_.reset(pa_threaded_mainloop_new());
        if (!mainloop_) return log_.error("Could not create the sound server monitor's main loop");
        connect();
        if (pa_threaded_mainloop_start(mainloop_.get()) < 0)
            log_.error("Could not start the sound server monitor's thread");
    }

    void shutDown() {
        if (mainloop_) pa_threaded_mainloop_stop(mainloop_.get());
        retry_.reset();
        subscription_.reset();
        query_.reset();
        context_.reset();
        mainloop_.reset();
    }

    Answer answer() const { return answer_.load(); }

private:
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(mainloop_.get()); }

    // Never start a server of our own: no server means no microphone.
    void connect() {
        context_.reset(pa_context_new(api(), "Ovrin"));
        if (!context_) return log_.error("Could not create a sound server connection; the microphone is not watched");
        pa_context_set_state_callback(context_.get(), contextChanged, this);
        // A connection refused at once has already reported its failure through the callback.
        if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
            pa_context_get_state(context_.get()) != PA_CONTEXT_FAILED)
            lost();
    }

    void connectionChanged() {
        const auto state = pa_context_get_state(context_.get());
        if (state == PA_CONTEXT_READY) {
            pa_context_set_subscribe_callback(context_.get(), serverEvent, this);
            subscription_.reset(pa_context_subscribe(
                context_.get(),
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE), nullptr,
                nullptr));
            return askForDefaultSource();
        }
        if (!PA_CONTEXT_IS_GOOD(state)) lost();
    }

    // Tries again later. The failed connection is let go of by the retry, not here inside its
    // own callback.
    void lost() {
        settle(Answer::unavailable,
               std::string("no sound server (") + pa_strerror(pa_context_errno(context_.get())) + ")");
        if (!retry_) retry_ = pulse::makeTimer(context_.get(), api(), retryInterval, retryNow, this);
    }

    void retry() {
        retry_.reset();
        subscription_.reset();
        query_.reset();
        context_.reset();
        connect();
    }

    void askForDefaultSource() { query_.reset(pa_context_get_server_info(context_.get(), serverAnswered, this)); }

    void defaultSourceNamed(const pa_server_info* info) {
        if (!info) return;
        if (!info->default_source_name || !*info->default_source_name)
            return settle(Answer::unavailable, "the sound server has no default source");
        query_.reset(
            pa_context_get_source_info_by_name(context_.get(), info->default_source_name, sourceAnswered, this));
    }

    // A source by name answers with its description, or with an error when there is none.
    void sourceDescribed(const pa_source_info* info, int last) {
        if (info) settle(Answer::available, std::string("default source ") + info->name);
        else if (last < 0) settle(Answer::unavailable, "the default source does not exist");
    }

    // Only what can change the answer: the default source, and sources coming and going.
    void serverChanged(pa_subscription_event_type_t event) {
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool defaultMayHaveChanged =
            facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE;
        const bool sourcesChanged = facility == PA_SUBSCRIPTION_EVENT_SOURCE && type != PA_SUBSCRIPTION_EVENT_CHANGE;
        if (defaultMayHaveChanged || sourcesChanged) askForDefaultSource();
    }

    void settle(Answer answer, const std::string& why) {
        if (answer_.exchange(answer) == answer) return;
        log_.info(std::string(answer == Answer::available ? "The microphone is available: " : "No microphone: ") + why);
    }

    // Callbacks from the main loop's thread, with its lock held.
    static void contextChanged(pa_context*, void* self) { static_cast<Connection*>(self)->connectionChanged(); }
    static void retryNow(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        static_cast<Connection*>(self)->retry();
    }
    static void serverAnswered(pa_context*, const pa_server_info* info, void* self) {
        static_cast<Connection*>(self)->defaultSourceNamed(info);
    }
    static void sourceAnswered(pa_context*, const pa_source_info* info, int last, void* self) {
        static_cast<Connection*>(self)->sourceDescribed(info, last);
    }
    static void serverEvent(pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* self) {
        static_cast<Connection*>(self)->serverChanged(event);
    }

    Logger log_;
    std::atomic<Answer> answer_{Answer::unknown};

    // Released in the reverse order, after the thread has stopped (see shutDown).
    pulse::Mainloop mainloop_;
    pulse::Context context_;
    pulse::Operation query_;
    pulse::Operation subscription_;
    pulse::Timer retry_;
};

SoundServerMonitor::SoundServerMonitor(std::shared_ptr<DiagnosticLog> log)
    : log_(std::move(log)),
      connection_(std::make_unique<Connection>(
          log_ ? Logger(*log_, std::string(dictationLogSubsystem), std::string(logCategory)) : Logger())) {
    connection_->launch();
}

SoundServerMonitor::~SoundServerMonitor() = default;

SoundServerMonitor::Answer SoundServerMonitor::answer() const { return connection_->answer(); }

}  // namespace ovrin::platform
