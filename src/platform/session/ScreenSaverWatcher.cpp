/*
 * Tracks whether the session bus's screen saver is active: start subscribes to its ActiveChanged
 * signal and asks GetActive once without blocking, and stop unsubscribes and resets the state.
 * started_ is shared with the pending reply, so a reply arriving after stop is ignored.
 */
#include "platform/session/ScreenSaverWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace ovrin::platform {

namespace {

constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* screenSaverInterface = "org.freedesktop.ScreenSaver";
// Milliseconds.
constexpr int screenSaverCallTimeout = 2000;

}  // namespace

ScreenSaverWatcher::ScreenSaverWatcher(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

ScreenSaverWatcher::~ScreenSaverWatcher() { stop(); }

void ScreenSaverWatcher::start() {
    // Repeated calls do nothing; with no bus, started_ stays false and stop does nothing.
    if (started_ || !bus_.isConnected()) return;
    started_ = true;
    bus_.connect(service, screenSaverPath, screenSaverInterface, "ActiveChanged", this, SLOT(activeChanged(bool)));
    // Asked without waiting: a program started while the screen saver runs learns it here, and a
    // desktop without one answers with an error nobody waits for.
    auto message = QDBusMessage::createMethodCall(service, screenSaverPath, screenSaverInterface, "GetActive");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, screenSaverCallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        // Deferred, since the watcher is still emitting this signal.
        call->deleteLater();
        QDBusPendingReply<bool> reply = *call;
        // Sets active_ without calling onActivated; a false or failed reply changes nothing.
        if (started_ && reply.isValid() && reply.value()) active_ = true;
    });
}

void ScreenSaverWatcher::stop() {
    if (!started_) return;
    started_ = false;
    bus_.disconnect(service, screenSaverPath, screenSaverInterface, "ActiveChanged", this, SLOT(activeChanged(bool)));
    active_ = false;
}

void ScreenSaverWatcher::activeChanged(bool active) {
    // onActivated fires only on a change to active: signals true, true fire it once.
    const bool wasActive = std::exchange(active_, active);
    if (active && !wasActive && onActivated) onActivated();
}

}  // namespace ovrin::platform
