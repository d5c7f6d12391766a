#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace ovrin::platform {

// Hears from logind that the login session is going away for a while: the computer is about to
// sleep, the session is locked, or another session takes the seat; and whether it is locked now
// (`LockedHint`, which lockers set, and the Lock and Unlock signals). Only signals that come from
// logind itself count; on a bus without logind nothing is heard and nothing fails.
class LogindWatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.login1";

    // `bus` is the system bus in the program; tests hand over a private one.
    explicit LogindWatcher(QDBusConnection bus, QObject* parent = nullptr);
    ~LogindWatcher() override;

    void start();
    void stop();

    std::function<void()> onSessionResigned;
    bool locked() const { return locked_; }

private Q_SLOTS:
    void prepareForSleep(bool starting);
    void sessionLocked();
    void sessionUnlocked();
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void followSession(const QString& path);
    void resigned();

    QDBusConnection bus_;
    bool started_ = false;
    QString sessionPath_;
    bool locked_ = false;
};

}  // namespace ovrin::platform
