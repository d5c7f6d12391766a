#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace ovrin::platform {

// Hears from the desktop's screen saver (org.freedesktop.ScreenSaver on the session bus: KDE's,
// Xfce's, and lockers that speak it) whether it is active, which for a locking screen saver
// means the session is locked. Only signals from the service itself count; without one nothing
// is heard and nothing fails.
class ScreenSaverWatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.ScreenSaver";

    explicit ScreenSaverWatcher(QDBusConnection bus, QObject* parent = nullptr);
    ~ScreenSaverWatcher() override;

    void start();
    void stop();

    bool active() const { return active_; }
    // The screen saver came on.
    std::function<void()> onActivated;

private Q_SLOTS:
    void activeChanged(bool active);

private:
    QDBusConnection bus_;
    bool started_ = false;
    bool active_ = false;
};

}  // namespace ovrin::platform
