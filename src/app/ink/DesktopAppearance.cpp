/*
 * Tracks whether the desktop wants dark colours and reduced motion. The sources are the
 * application palette, watched through an event filter on the application object, and the desktop
 * portal's Settings interface on the session bus. The constructor subscribes to SettingChanged and
 * sends two asynchronous Read calls. Replies and later signals both go through apply, which
 * unwraps the value, updates the one field its group and key select, and emits changed. appearance
 * and palette are recomputed on each call from the current palette and stored portal answer.
 */
#include "app/ink/DesktopAppearance.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace ovrin::app {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
constexpr int portalPrefersDarkValue = 1;
// A portal that is slow to answer must not hold the overlay's colours up for long.
constexpr int portalTimeoutMs = 1000;
// Used when the portal wants dark but the desktop's palette is light, so ink stays readable.
constexpr Rgba fallbackDarkPaper = Rgba::fromHex(0x242424);

// Settings.Read wraps the value in one more variant than the setting itself has.
QVariant unwrap(QVariant value) {
    // Peels variant layers one at a time, then a variant still packed in a raw D-Bus argument,
    // recursing until a plain value remains; a uint wrapped twice comes out as the uint.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::VariantType) {
            QDBusVariant inner;
            argument >> inner;
            return unwrap(inner.variant());
        }
    }
    return value;
}

QColor windowBackground() { return QGuiApplication::palette().color(QPalette::Window); }

bool paletteIsDark() { return windowBackground().lightnessF() < 0.5; }

}  // namespace

DesktopAppearance::DesktopAppearance(QObject* parent) : QObject(parent) {
    // Qt sends ApplicationPaletteChange to the application object, so watching it catches every
    // palette change.
    if (auto* application = QCoreApplication::instance()) application->installEventFilter(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QDBusMessage)));
    askPortal(appearanceGroup, colorSchemeKey);
    askPortal(gnomeInterfaceGroup, animationsKey);
}

DesktopAppearance& DesktopAppearance::shared() {
    // Clearing the pointer when the application object deletes the instance makes a later call
    // build a new one rather than return a dead object.
    static DesktopAppearance* instance = nullptr;
    if (!instance) {
        instance = new DesktopAppearance(QCoreApplication::instance());
        QObject::connect(instance, &QObject::destroyed, [] { instance = nullptr; });
    }
    return *instance;
}

Appearance DesktopAppearance::appearance() const {
    // Either source is enough for dark: a light palette with the portal preferring dark gives
    // dark, and a portal that never answered counts as not preferring it.
    return paletteIsDark() || portalPrefersDark_.value_or(false) ? Appearance::dark : Appearance::light;
}

InkPalette DesktopAppearance::palette() const {
    if (appearance() == Appearance::light) return ink::light;
    if (!paletteIsDark()) return ink::dark(fallbackDarkPaper);
    // When the palette itself is dark, its window colour becomes the paper at full opacity.
    const QColor background = windowBackground();
    return ink::dark({background.redF(), background.greenF(), background.blueF(), 1});
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) emit changed();
    return QObject::eventFilter(watched, event);
}

void DesktopAppearance::onSettingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3) return;
    apply(arguments.at(0).toString(), arguments.at(1).toString(), arguments.at(2));
}

void DesktopAppearance::askPortal(const QString& group, const QString& key) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    message << group << key;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, portalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        // A failed or timed-out Read leaves the field as it was and emits nothing.
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (!reply.isError()) apply(group, key, reply.value().variant());
    });
}

void DesktopAppearance::apply(const QString& group, const QString& key, const QVariant& wrapped) {
    const QVariant value = unwrap(wrapped);
    if (group == appearanceGroup && key == colorSchemeKey) {
        bool ok = false;
        // Any scheme other than portalPrefersDarkValue counts as not preferring dark; a value that
        // does not convert changes nothing and emits nothing.
        const uint scheme = value.toUInt(&ok);
        if (!ok) return;
        portalPrefersDark_ = scheme == portalPrefersDarkValue;
    } else if (group == gnomeInterfaceGroup && key == animationsKey) {
        // Only a real boolean is taken; animations turned off means motion reduced.
        if (value.userType() != QMetaType::Bool) return;
        reduceMotion_ = !value.toBool();
    } else {
        return;
    }
    emit changed();
}

}  // namespace ovrin::app
