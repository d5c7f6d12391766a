/*
 * Reads the accessibility tree over the AT-SPI bus with Qt D-Bus. connect finds the bus address
 * and opens a uniquely named connection. Every query goes through call, which blocks up to a
 * timeout, gives none on an error reply and throws ApplicationNotResponding when the reply ran out
 * of time. Queries to the registry and bus daemon use registryTimeout, and queries to single
 * objects use callTimeout. Process IDs and toolkit names are cached per bus name and pruned
 * whenever applications() lists the registered applications.
 */
#include "platform/atspi/AtspiBus.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <atomic>
#include <cstdlib>

#include <atspi/atspi-constants.h>

namespace ovrin::platform {

namespace {

// The registry's root object, whose children are the registered applications.
const AccessibleRef registryRoot{ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT};
// The message bus itself, asked which process owns a bus name.
const AccessibleRef busDaemon{"org.freedesktop.DBus", "/org/freedesktop/DBus"};

// AT_SPI_BUS_ADDRESS takes precedence. Otherwise org.a11y.Bus is asked without auto-start, so a
// missing accessibility bus gives none instead of being launched, and so do a failed or empty
// reply.
std::optional<QString> accessibilityBusAddress(std::chrono::milliseconds timeout) {
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return QString(address);
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return std::nullopt;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    ask.setAutoStartService(false);
    const QDBusMessage reply = session.call(ask, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    QString address = reply.arguments().constFirst().toString();
    if (address.isEmpty()) return std::nullopt;
    return address;
}

// Qt keeps named connections in a table keyed by name. A counter gives each bus its own name
// ("…-1", "…-2"), so destroying one AtspiBus disconnects only its own connection.
QString connectionName() {
    static std::atomic<int> made{0};
    return QStringLiteral("ovrin-accessibility-reader-%1").arg(++made);
}

// These are the error types Qt reports when no reply came in time. Other errors, such as an
// unknown object or method, count as ordinary failures.
bool ranOutOfTime(const QDBusMessage& reply) {
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut;
}

// An array of object references, a(so), leaving out the null object.
std::optional<std::vector<AccessibleRef>> referencesFrom(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    // A reply of any other shape gives none instead of being misread.
    if (argument.currentSignature() != QLatin1String("a(so)")) return std::nullopt;
    std::vector<AccessibleRef> references;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        if (path.path() != QLatin1String(ATSPI_DBUS_PATH_NULL))
            references.push_back({service.toStdString(), path.path().toStdString()});
    }
    argument.endArray();
    return references;
}

// An AT-SPI state set is two 32-bit words, low word first. Example: {0x1000, 0x1} sets bit 12
// (focused) and bit 32, giving 0x100001000. The value may arrive still marshalled or already
// converted to a list, and both are handled.
std::optional<std::uint64_t> stateBitsFrom(const QVariant& value) {
    QList<uint> words;
    if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> words;
    else words = value.value<QList<uint>>();
    if (words.size() != 2) return std::nullopt;
    return static_cast<std::uint64_t>(words[1]) << 32 | words[0];
}

}  // namespace

// Gives null when no address is found or the connection fails. A failed connection's name is still
// removed from Qt's table, so it does not linger.
std::unique_ptr<AtspiBus> AtspiBus::connect(Timeouts timeouts) {
    const auto address = accessibilityBusAddress(timeouts.registryTimeout);
    if (!address) return nullptr;
    const QString name = connectionName();
    QDBusConnection connection = QDBusConnection::connectToBus(*address, name);
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    return std::unique_ptr<AtspiBus>(new AtspiBus(std::move(connection), name, timeouts));
}

AtspiBus::AtspiBus(QDBusConnection connection, QString name, Timeouts timeouts)
    : connection_(std::move(connection)), name_(std::move(name)), timeouts_(timeouts) {}

// Disconnects only the connection this bus opened under its own name.
AtspiBus::~AtspiBus() { QDBusConnection::disconnectFromBus(name_); }

bool AtspiBus::isConnected() const { return connection_.isConnected(); }

// A reply gives its arguments. An error reply that ran out of time throws
// ApplicationNotResponding, and every other failure gives none.
std::optional<QList<QVariant>> AtspiBus::call(const AccessibleRef& object, const char* interface, const char* method,
                                              const QList<QVariant>& arguments, std::chrono::milliseconds timeout) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromStdString(object.service), QString::fromStdString(object.path),
                                       QLatin1String(interface), QLatin1String(method));
    message.setArguments(arguments);
    const QDBusMessage reply = connection_.call(message, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) return reply.arguments();
    if (reply.type() == QDBusMessage::ErrorMessage && ranOutOfTime(reply))
        throw ApplicationNotResponding(object.service + " did not answer " + method);
    return std::nullopt;
}

// Properties.Get wraps the value in a variant, which this unwraps. A first argument of another
// type yields an invalid QVariant, which the callers' conversions then reject.
std::optional<QVariant> AtspiBus::property(const AccessibleRef& object, const char* interface, const char* name) {
    const auto reply = call(object, "org.freedesktop.DBus.Properties", "Get",
                            {QLatin1String(interface), QLatin1String(name)}, timeouts_.callTimeout);
    if (!reply || reply->isEmpty()) return std::nullopt;
    return reply->constFirst().value<QDBusVariant>().variant();
}

// Besides listing the applications, this drops cached process IDs and toolkit names whose bus name
// is no longer registered.
std::optional<std::vector<AccessibleRef>> AtspiBus::applications() {
    const auto reply =
        call(registryRoot, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren", {}, timeouts_.registryTimeout);
    if (!reply || reply->isEmpty()) return std::nullopt;
    auto applications = referencesFrom(reply->constFirst());
    if (!applications) return std::nullopt;
    auto gone = [&](const auto& entry) {
        for (const auto& application : *applications)
            if (application.service == entry.first) return false;
        return true;
    };
    std::erase_if(processes_, gone);
    std::erase_if(toolkits_, gone);
    return applications;
}

// Only successful lookups are cached, so a failed one is asked again next time. The unsigned
// process ID is stored as int32.
std::optional<std::int32_t> AtspiBus::processOf(const std::string& service) {
    if (const auto known = processes_.find(service); known != processes_.end()) return known->second;
    const auto reply = call(busDaemon, "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                            {QString::fromStdString(service)}, timeouts_.registryTimeout);
    if (!reply || reply->isEmpty()) return std::nullopt;
    bool ok = false;
    const auto pid = static_cast<std::int32_t>(reply->constFirst().toUInt(&ok));
    if (!ok) return std::nullopt;
    processes_[service] = pid;
    return pid;
}

// Cached like processOf, and a failure or a non-string value is not cached.
std::optional<std::string> AtspiBus::toolkitName(const AccessibleRef& application) {
    if (const auto known = toolkits_.find(application.service); known != toolkits_.end()) return known->second;
    const auto value = property(application, ATSPI_DBUS_INTERFACE_APPLICATION, "ToolkitName");
    if (!value || !value->canConvert<QString>()) return std::nullopt;
    return toolkits_[application.service] = value->toString().toStdString();
}

std::optional<std::vector<AccessibleRef>> AtspiBus::children(const AccessibleRef& object) {
    const auto reply = call(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren", {}, timeouts_.callTimeout);
    if (!reply || reply->isEmpty()) return std::nullopt;
    return referencesFrom(reply->constFirst());
}

std::optional<std::uint64_t> AtspiBus::states(const AccessibleRef& object) {
    const auto reply = call(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState", {}, timeouts_.callTimeout);
    if (!reply || reply->isEmpty()) return std::nullopt;
    return stateBitsFrom(reply->constFirst());
}

// The raw AtspiRole number, unchecked against any known range.
std::optional<std::uint32_t> AtspiBus::role(const AccessibleRef& object) {
    const auto reply = call(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole", {}, timeouts_.callTimeout);
    if (!reply || reply->isEmpty()) return std::nullopt;
    bool ok = false;
    const uint role = reply->constFirst().toUInt(&ok);
    if (!ok) return std::nullopt;
    return role;
}

std::optional<std::string> AtspiBus::text(const AccessibleRef& object) {
    // -1 as the end offset means the end of the text.
    const auto reply = call(object, ATSPI_DBUS_INTERFACE_TEXT, "GetText", {0, -1}, timeouts_.callTimeout);
    if (!reply || reply->isEmpty() || !reply->constFirst().canConvert<QString>()) return std::nullopt;
    return reply->constFirst().toString().toStdString();
}

// Only the first selection, index 0, is read, as its start and end offsets, for example (3, 8). A
// count that is below one or cannot be read gives none, since toInt then yields 0.
std::optional<std::pair<std::int64_t, std::int64_t>> AtspiBus::selection(const AccessibleRef& object) {
    const auto count = call(object, ATSPI_DBUS_INTERFACE_TEXT, "GetNSelections", {}, timeouts_.callTimeout);
    if (!count || count->isEmpty() || count->constFirst().toInt() < 1) return std::nullopt;
    const auto bounds = call(object, ATSPI_DBUS_INTERFACE_TEXT, "GetSelection", {QVariant(0)}, timeouts_.callTimeout);
    if (!bounds || bounds->size() < 2) return std::nullopt;
    bool startRead = false;
    bool endRead = false;
    const int start = bounds->at(0).toInt(&startRead);
    const int end = bounds->at(1).toInt(&endRead);
    if (!startRead || !endRead) return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>(start, end);
}

std::optional<std::int64_t> AtspiBus::caretOffset(const AccessibleRef& object) {
    const auto value = property(object, ATSPI_DBUS_INTERFACE_TEXT, "CaretOffset");
    if (!value) return std::nullopt;
    bool ok = false;
    const int offset = value->toInt(&ok);
    // A negative offset is treated as no caret.
    if (!ok || offset < 0) return std::nullopt;
    return offset;
}

}  // namespace ovrin::platform
