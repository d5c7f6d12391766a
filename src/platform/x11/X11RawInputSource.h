#pragma once

#include "core/shortcut/InputSource.h"
#include "platform/x11/XcbConnection.h"

#include <QSocketNotifier>

#include <memory>
#include <optional>
#include <string>

namespace ovrin::platform {

// Keys and clicks of the whole X11 session, from XInput 2 raw events selected on the root
// window over a connection of its own. Raw events reach every client that selects them and
// cannot be consumed, so listening takes nothing away from the application in front; no grab is
// ever made. Runs on the thread that starts it (the main thread), woken only when the X server
// sends something.
class X11RawInputSource final : public InputSource {
public:
    enum class Listen { keysAndClicks, clicksOnly };

    explicit X11RawInputSource(std::string display = {}) : display_(std::move(display)) {}
    ~X11RawInputSource() override;

    // Whether keys are heard here or from somewhere else (input devices, for Fn); set before start.
    void setListen(Listen listen) { listen_ = listen; }

    bool start(ShortcutChoice choice) override;
    // XTest keys arrive as raw events on the same master device as the user's.
    bool hearsPostedKeys() const override { return connection_.has_value() && listen_ == Listen::keysAndClicks; }
    void stop() override;

    // Whether the display offers XInput 2 raw events at all.
    bool available() const;

private:
    void readEvents();
    void connectionBroken();

    std::string display_;
    Listen listen_ = Listen::keysAndClicks;
    std::optional<XcbConnection> connection_;
    std::uint8_t xinputOpcode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ovrin::platform
