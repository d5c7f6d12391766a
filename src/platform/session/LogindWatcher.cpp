/*
 * Watches logind on the given bus for signs that the session is going away, and keeps `locked_`
 * current. start() listens for PrepareForSleep and asks logind, without waiting, which session
 * object belongs to this process. The reply leads to followSession(), which listens to that
 * session's Lock, Unlock and PropertiesChanged signals and asks for its current LockedHint. Each
 * sign of leaving goes through resigned() to the onSessionResigned callback. `started_` lets
 * replies that arrive after stop() be ignored.
 */
#include "platform/session/LogindWatcher.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <unistd.h>

#include <utility>

namespace ovrin::platform {

namespace {

constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
// A call that gets no answer within two seconds completes with an error, and its reply is then
// invalid and ignored.
constexpr int callTimeoutMilliseconds = 2000;

}  // namespace

LogindWatcher::LogindWatcher(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

LogindWatcher::~LogindWatcher() { stop(); }

void LogindWatcher::start() {
    // Calling start() again while started does nothing, and without a bus connection nothing is
    // watched.
    if (started_ || !bus_.isConnected()) return;
    started_ = true;
    bus_.connect(service, managerPath, managerInterface, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));

    // The session's own object emits Lock; which object that is, logind tells. Asked without
    // waiting, so a slow logind never holds up the main thread.
    auto message = QDBusMessage::createMethodCall(service, managerPath, managerInterface, "GetSessionByPID");
    // The PID is sent as an unsigned 32-bit integer, the type GetSessionByPID takes.
    message << static_cast<uint>(::getpid());
    // The watcher is a child of this object; the handler schedules its deletion once the call
    // finishes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *call;
        // If stop() ran before logind answered, the session is not followed.
        if (started_ && reply.isValid()) followSession(reply.value().path());
    });
}

void LogindWatcher::stop() {
    if (!started_) return;
    started_ = false;
    // A match is removed only when these arguments equal those given to connect(), so the two
    // lists must stay alike.
    bus_.disconnect(service, managerPath, managerInterface, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
    if (!sessionPath_.isEmpty()) {
        bus_.disconnect(service, sessionPath_, sessionInterface, "Lock", this, SLOT(sessionLocked()));
        bus_.disconnect(service, sessionPath_, sessionInterface, "Unlock", this, SLOT(sessionUnlocked()));
        bus_.disconnect(service, sessionPath_, propertiesInterface, "PropertiesChanged", this,
                        SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        sessionPath_.clear();
    }
    // Cleared so that a later start() does not report a lock from an earlier run.
    locked_ = false;
}

void LogindWatcher::followSession(const QString& path) {
    sessionPath_ = path;
    bus_.connect(service, path, sessionInterface, "Lock", this, SLOT(sessionLocked()));
    bus_.connect(service, path, sessionInterface, "Unlock", this, SLOT(sessionUnlocked()));
    bus_.connect(service, path, propertiesInterface, "PropertiesChanged", this,
                 SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    // A program started while the screen is locked (by the session's autostart) learns it here.
    auto message = QDBusMessage::createMethodCall(service, path, propertiesInterface, "Get");
    message << QString::fromLatin1(sessionInterface) << QStringLiteral("LockedHint");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *call;
        // Only a lock is taken from this reply. The path check drops a reply meant for an earlier
        // session followed before a stop and restart.
        if (started_ && sessionPath_ == path && reply.isValid() && reply.value().variant().toBool()) locked_ = true;
    });
}

void LogindWatcher::prepareForSleep(bool starting) {
    // The signal also comes with false after waking, which is not a reason to resign.
    if (starting) resigned();
}

void LogindWatcher::sessionLocked() {
    locked_ = true;
    resigned();
}

void LogindWatcher::sessionUnlocked() { locked_ = false; }

// Another session taking the seat makes ours inactive.
void LogindWatcher::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface != sessionInterface) return;
    const auto hint = changed.find("LockedHint");
    if (hint != changed.end()) {
        const bool nowLocked = hint->toBool();
        const bool wasLocked = std::exchange(locked_, nowLocked);
        // Only the change from unlocked to locked resigns; a second LockedHint of true in a row
        // does not fire the callback again.
        if (nowLocked && !wasLocked) resigned();
    }
    const auto active = changed.find("Active");
    if (active != changed.end() && !active->toBool()) resigned();
}

void LogindWatcher::resigned() {
    // The callback may be unset, in which case nothing is told.
    if (onSessionResigned) onSessionResigned();
}

}  // namespace ovrin::platform
