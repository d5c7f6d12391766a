#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>

// Owners of the PulseAudio client objects, so that each is released exactly once and in the
// right way. Everything but the main loop belongs to the main loop's thread: release it there
// (inside a callback) or after that thread has stopped, never while it runs elsewhere.
namespace ovrin::platform::pulse {

struct MainloopRelease {
    // Stops the loop's thread, waiting for the callback it is in, then frees the loop.
    void operator()(pa_threaded_mainloop* mainloop) const noexcept {
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }
};

struct ContextRelease {
    // No callback of ours runs after this: they are removed before the disconnection, which
    // would otherwise report a state change.
    void operator()(pa_context* context) const noexcept {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

struct StreamRelease {
    void operator()(pa_stream* stream) const noexcept {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};

// Dropping an operation does not cancel it: its callback still runs while the connection
// lasts, and releasing the connection cancels whatever is still outstanding.
struct OperationRelease {
    void operator()(pa_operation* operation) const noexcept { pa_operation_unref(operation); }
};

struct TimerRelease {
    pa_mainloop_api* api = nullptr;
    void operator()(pa_time_event* event) const noexcept { api->time_free(event); }
};

using Mainloop = std::unique_ptr<pa_threaded_mainloop, MainloopRelease>;
using Context = std::unique_ptr<pa_context, ContextRelease>;
using Stream = std::unique_ptr<pa_stream, StreamRelease>;
using Operation = std::unique_ptr<pa_operation, OperationRelease>;
using Timer = std::unique_ptr<pa_time_event, TimerRelease>;

// A timer on `context`'s main loop that fires once, `delay` from now.
inline Timer makeTimer(pa_context* context, pa_mainloop_api* api, std::chrono::milliseconds delay,
                       pa_time_event_cb_t callback, void* userdata) {
    const pa_usec_t due = pa_rtclock_now() + static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC;
    return Timer(pa_context_rttime_new(context, due, callback, userdata), TimerRelease{api});
}

}  // namespace ovrin::platform::pulse
