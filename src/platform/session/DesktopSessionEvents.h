#pragma once

#include "core/shortcut/InputSource.h"
#include "platform/session/LogindWatcher.h"
#include "platform/session/ScreenSaverWatcher.h"
#include "platform/x11/ActiveWindowWatcher.h"
#include "platform/x11/XScreenSaverWatcher.h"

#include <QDBusConnection>

#include <string>

namespace ovrin::platform {

// The session events the dictation key cares about on this desktop: another application
// coming forward (from the X server), the session being locked, left or put to sleep (from
// logind), and a screen saver coming on (the desktop's, from the session bus, or the X
// server's own).
class DesktopSessionEvents final : public SessionEvents {
public:
    explicit DesktopSessionEvents(QDBusConnection systemBus = QDBusConnection::systemBus(), std::string display = {},
                                  QDBusConnection sessionBus = QDBusConnection::sessionBus());

    void start() override;
    void stop() override;
    bool locked() const override { return logind_.locked() || screenSaver_.active() || xScreenSaver_.active(); }

private:
    ActiveWindowWatcher activeWindow_;
    LogindWatcher logind_;
    ScreenSaverWatcher screenSaver_;
    XScreenSaverWatcher xScreenSaver_;
};

}  // namespace ovrin::platform
