#pragma once

#include <QDBusConnection>

#include <chrono>

namespace ovrin::platform {

// The switch of the desktop's accessibility bus: `IsEnabled` of org.a11y.Status on org.a11y.Bus,
// which applications read to decide whether to expose their widgets to assistive programs.
// Reading it waits at most `timeout` for the bus's answer, so a session bus or launcher that
// hangs costs the caller that long and no more.
class AccessibilityBus {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{500};

    explicit AccessibilityBus(QDBusConnection connection = QDBusConnection::sessionBus(),
                              std::chrono::milliseconds timeout = defaultTimeout);

    // False when there is no session bus, no accessibility bus on it, or no answer in time.
    // Reading does not start the bus's launcher: merely checking must not start programs.
    bool isEnabled() const;

    // Asks for the switch to be turned, without waiting for the answer; the launcher is started
    // if the session knows how. False when the request could not even be sent.
    bool requestEnabled(bool enabled) const;

private:
    QDBusConnection connection_;
    std::chrono::milliseconds timeout_;
};

}  // namespace ovrin::platform
