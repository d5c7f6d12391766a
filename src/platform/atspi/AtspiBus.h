#pragma once

#include "platform/atspi/AccessibleTree.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovrin::platform {

// A connection of our own to the accessibility bus, and the AT-SPI calls a field read needs, each
// waiting at most its time limit: the registry, a program we do not control, gets `registryTimeout`;
// applications get `callTimeout`. Calls that fail give nothing; a call that runs out of time
// throws ApplicationNotResponding. Use it from one thread.
//
// The calls are plain D-Bus messages rather than libatspi's: libatspi attaches the connections it
// opens to each application to GLib's default main context, which the Qt event loop of the main
// thread runs, so its callbacks would run there, beside ours, on state that has no locks.
class AtspiBus final : public AccessibleTree {
public:
    struct Timeouts {
        std::chrono::milliseconds callTimeout;
        std::chrono::milliseconds registryTimeout;
    };

    // The session's accessibility bus: AT_SPI_BUS_ADDRESS when set, else the address the bus
    // launcher (org.a11y.Bus on the session bus) gives. Nothing when there is none; asking does
    // not start the launcher.
    static std::unique_ptr<AtspiBus> connect(Timeouts timeouts);
    ~AtspiBus() override;
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    bool isConnected() const;

    // The root objects of the applications the registry knows.
    std::optional<std::vector<AccessibleRef>> applications();
    // The process behind an application's bus name, as the bus knows it.
    std::optional<std::int32_t> processOf(const std::string& service);
    // The name the application gives its toolkit ("GTK", "Qt", "Chromium", ...).
    std::optional<std::string> toolkitName(const AccessibleRef& application);

    std::optional<std::vector<AccessibleRef>> children(const AccessibleRef& object) override;
    std::optional<std::uint64_t> states(const AccessibleRef& object) override;
    // The object's AtspiRole.
    std::optional<std::uint32_t> role(const AccessibleRef& object);

    // The object's whole text, in UTF-8.
    std::optional<std::string> text(const AccessibleRef& object);
    // The bounds of the object's first selection in the toolkit's own offsets; nothing when nothing
    // is selected.
    std::optional<std::pair<std::int64_t, std::int64_t>> selection(const AccessibleRef& object);
    std::optional<std::int64_t> caretOffset(const AccessibleRef& object);

private:
    AtspiBus(QDBusConnection connection, QString name, Timeouts timeouts);

    std::optional<QList<QVariant>> call(const AccessibleRef& object, const char* interface, const char* method,
                                        const QList<QVariant>& arguments, std::chrono::milliseconds timeout);
    std::optional<QVariant> property(const AccessibleRef& object, const char* interface, const char* name);

    QDBusConnection connection_;
    QString name_;
    Timeouts timeouts_;
    // Bus names are never reused while the bus runs, so what they tell stays true while they exist.
    std::map<std::string, std::int32_t> processes_;
    std::map<std::string, std::string> toolkits_;
};

}  // namespace ovrin::platform
