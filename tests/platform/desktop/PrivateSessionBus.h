#pragma once

#include "TestFolder.h"
#include "support/QtEventLoop.h"

#include <QDBusConnection>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ovrin::test {

// A session bus of the test program's own, in place of the machine's, for the whole run: Qt
// connects to the session bus once per process, so the address must be set before the first
// test asks for it. The bus knows no services to start on demand, so a name nobody owns stays
// unowned.
class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        ensureCoreApplication();
        const auto config = folder_.write("bus.conf", configuration((folder_.path() / "bus").string()));
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                              QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start();
        if (!daemon_.waitForStarted(10'000) || !waitForLine())
            FAIL() << "Could not start a private session bus (is the dbus-daemon package installed?)";
        const std::string address = daemon_.readLine().trimmed().toStdString();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }

    void TearDown() override {
        daemon_.kill();
        daemon_.waitForFinished(10'000);
    }

private:
    bool waitForLine() {
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(10'000)) return false;
        return true;
    }

    static std::string configuration(const std::string& socket) {
        return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
            socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    }

    TestFolder folder_;
    QProcess daemon_;
};

// A connection to a bus that is not there, as when the program runs outside a desktop session.
inline QDBusConnection unreachableBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/ovrin-no-bus"),
                                         QStringLiteral("ovrin-unreachable-bus"));
}

}  // namespace ovrin::test
