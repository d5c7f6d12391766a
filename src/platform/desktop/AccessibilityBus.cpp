/*
 * Reads and writes the accessibility bus's IsEnabled flag through the Get and Set calls of
 * org.freedesktop.DBus.Properties on the given connection. Reading blocks for the reply, bounded
 * by the timeout; writing only queues the message.
 */
#include "platform/desktop/AccessibilityBus.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace ovrin::platform {

namespace {

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString enabledProperty = QStringLiteral("IsEnabled");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

AccessibilityBus::AccessibilityBus(QDBusConnection connection, std::chrono::milliseconds timeout)
    : connection_(std::move(connection)), timeout_(timeout) {}

bool AccessibilityBus::isEnabled() const {
    if (!connection_.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    get << statusInterface << enabledProperty;
    get.setAutoStartService(false);
    const QDBusMessage reply = connection_.call(get, QDBus::Block, static_cast<int>(timeout_.count()));
    // An error reply or a timeout comes back as a message that is not a reply, and that reads as
    // disabled.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // Get returns the value wrapped in a D-Bus variant, which is unwrapped before the boolean is
    // taken.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool AccessibilityBus::requestEnabled(bool enabled) const {
    if (!connection_.isConnected()) return false;
    QDBusMessage set = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Set"));
    set << statusInterface << enabledProperty << QVariant::fromValue(QDBusVariant(enabled));
    // send reports only whether the message could be queued, not whether the bus accepted the
    // change.
    return connection_.send(set);
}

}  // namespace ovrin::platform
