/*
 * Runs an embedded Python script as a child process that serves the requested fake services on the
 * session bus. The constructor returns only after the script prints "ready" on stdout. The script
 * appends one line per recorded call to a file in the test folder, which received() reads back.
 * The destructor kills the child, and freeze() suspends it so that calls go unanswered.
 */
#pragma once

#include "TestFolder.h"

#include <signal.h>

#include <QProcess>
#include <QStringList>

#include <stdexcept>
#include <string>
#include <vector>

namespace ovrin::test {

// Stand-ins for the desktop's services on the session bus, run by Debian's Python with GObject
// introspection: the accessibility bus's switch (org.a11y.Bus, its IsEnabled off or on) and the
// file manager (org.freedesktop.FileManager1). Every call that changes something or asks the file
// manager to act is written down, one line each, for received().
class FakeDesktopServices {
public:
    enum class Service { accessibilityOff, accessibilityOn, fileManager };

    explicit FakeDesktopServices(const std::vector<Service>& services) {
        const auto script = folder_.write("services.py", program);
        // The script reads argv[1] as the record path and the rest as the services wanted. Either
        // accessibility option serves the status object, and only "a11y-on" starts IsEnabled as
        // true.
        QStringList arguments{QString::fromStdString(script.string()), QString::fromStdString(record().string())};
        for (Service service : services) arguments << option(service);
        // The child's stderr goes to the test's own stderr, so Python errors show up. Stdout stays
        // readable for the "ready" line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), arguments);
        // Lines before "ready" are skipped. Each wait lasts up to 10 s, so a child that never gets
        // ready, or exits early, ends in the exception rather than a hang.
        for (;;) {
            while (!process_.canReadLine())
                if (!process_.waitForReadyRead(10'000))
                    throw std::runtime_error(
                        "The fake desktop services did not start (are python3-gi and gir1.2-glib-2.0 installed?)");
            if (process_.readLine().trimmed() == "ready") return;
        }
    }

    // Waits for the child to end, so its bus names are gone before the next fake claims them.
    ~FakeDesktopServices() {
        process_.kill();
        process_.waitForFinished(10'000);
    }

    // Copying is deleted because each object owns one child process and one folder.
    FakeDesktopServices(const FakeDesktopServices&) = delete;
    FakeDesktopServices& operator=(const FakeDesktopServices&) = delete;

    // What the services were asked to do, in order: "Set IsEnabled true", "ShowItems <uri>…".
    std::vector<std::string> received() const { return linesOf(record()); }

    // Stops the services where they are: their names stay owned and nothing answers.
    void freeze() const { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }

private:
    // The script appends to this file only when a call is recorded.
    std::filesystem::path record() const { return folder_.path() / "received"; }

    // Maps each service to the argument the script looks for in wanted. The empty return after the
    // switch is reached only with a value outside the enum.
    static QString option(Service service) {
        switch (service) {
        case Service::accessibilityOff: return QStringLiteral("a11y-off");
        case Service::accessibilityOn: return QStringLiteral("a11y-on");
        case Service::fileManager: return QStringLiteral("file-manager");
        }
        return {};
    }

    // clang-format off
    static constexpr const char* program = R"py(import sys
from gi.repository import Gio, GLib

record_path = sys.argv[1]
wanted = sys.argv[2:]

STATUS = Gio.DBusNodeInfo.new_for_xml("""<node><interface name="org.a11y.Status">
  <property name="IsEnabled" type="b" access="readwrite"/>
  <property name="ScreenReaderEnabled" type="b" access="readwrite"/>
</interface></node>""").interfaces[0]
FILE_MANAGER = Gio.DBusNodeInfo.new_for_xml("""<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>""").interfaces[0]

status = {"IsEnabled": "a11y-on" in wanted, "ScreenReaderEnabled": False}

def record(line):
    with open(record_path, "a") as out:
        out.write(line + "\n")

# Without property handlers GDBus hands org.freedesktop.DBus.Properties calls to the method
# handler, after checking that the property exists and may be read or written.
def on_status(connection, sender, path, interface, method, parameters, invocation):
    arguments = parameters.unpack()
    if method == "Get":
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("b", status[arguments[1]]),)))
    elif method == "GetAll":
        invocation.return_value(GLib.Variant("(a{sv})", ({k: GLib.Variant("b", v) for k, v in status.items()},)))
    elif method == "Set":
        status[arguments[1]] = arguments[2]
        record("Set %s %s" % (arguments[1], "true" if arguments[2] else "false"))
        invocation.return_value(None)

def on_file_manager(connection, sender, path, interface, method, parameters, invocation):
    uris, startup_id = parameters.unpack()
    record("%s %s" % (method, " ".join(uris)))
    invocation.return_value(None)

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
names = []
if "a11y-on" in wanted or "a11y-off" in wanted:
    bus.register_object("/org/a11y/bus", STATUS, on_status, None, None)
    names.append("org.a11y.Bus")
if "file-manager" in wanted:
    bus.register_object("/org/freedesktop/FileManager1", FILE_MANAGER, on_file_manager, None, None)
    names.append("org.freedesktop.FileManager1")
for name in names:
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                  GLib.Variant("(su)", (name, 4)), None, Gio.DBusCallFlags.NONE, -1, None)
print("ready", flush=True)
GLib.MainLoop().run()
)py";
    // clang-format on

    TestFolder folder_;
    // Declared after folder_, so it is destroyed first, and the script and record file outlive the
    // child.
    QProcess process_;
};

}  // namespace ovrin::test
