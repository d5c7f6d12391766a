/*
 * Gathers what the tray bar looks like from the X tray colour, XDG_CURRENT_DESKTOP and the Plasma
 * style. It also asks the session bus whether a status notifier watcher is registered.
 */
#include "platform/desktop/TrayPanelReading.h"

#include "platform/x11/TrayColours.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>

namespace ovrin::platform {

namespace {

std::string plasmaStyle() {
    const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("plasmarc"));
    // With no plasmarc the style is empty; so it is for a file without Theme/name.
    if (file.isEmpty()) return {};
    return QSettings(file, QSettings::IniFormat).value(QStringLiteral("Theme/name")).toString().toStdString();
}

}  // namespace

TrayPanel readTrayPanel(const std::string& display) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return {trayForeground(display), panelAppearance(desktop ? desktop : "", plasmaStyle())};
}

bool statusNotifierHostPresent() {
    auto* bus = QDBusConnection::sessionBus().interface();
    // A session bus without an interface answers false.
    return bus && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

}  // namespace ovrin::platform
