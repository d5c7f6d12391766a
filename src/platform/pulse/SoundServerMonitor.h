#pragma once

#include "core/log/DiagnosticLog.h"

#include <chrono>
#include <memory>

namespace ovrin::platform {

// Whether the sound server can give us a microphone, known before anyone asks: one connection
// for the whole run, on a thread of its own, subscribed to the server's and the sources'
// changes. The answer is a value kept current by that thread, so reading it never waits on the
// server, however slow or stuck the server is. When the server goes away the monitor tries
// again every retryInterval until it is back.
class SoundServerMonitor {
public:
    enum class Answer {
        // Not known yet: the first connection has not been answered.
        unknown,
        // The server answers and has a default source.
        available,
        // No server, or a server without a default source.
        unavailable,
    };

    static constexpr std::chrono::milliseconds retryInterval{1000};
    static constexpr std::string_view logCategory = "microphone";

    // Connects at once; a server that is not there at all is known to be missing on return.
    // `log` may be null.
    explicit SoundServerMonitor(std::shared_ptr<DiagnosticLog> log = nullptr);
    ~SoundServerMonitor();

    SoundServerMonitor(const SoundServerMonitor&) = delete;
    SoundServerMonitor& operator=(const SoundServerMonitor&) = delete;

    // Never blocks.
    Answer answer() const;

    // Whether a dictation may try the microphone: unless the server is known not to offer one.
    // While the first answer is still out, trying is better than refusing; a capture that then
    // fails says why in its own words.
    bool microphoneMayBeUsed() const { return answer() != Answer::unavailable; }

    class Connection;

private:
    std::shared_ptr<DiagnosticLog> log_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace ovrin::platform
