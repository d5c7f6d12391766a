#pragma once

#include <QProcess>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace ovrin::test {

// An X server of the test's own on the first free display number, reachable only through its
// local socket. `arguments` go to Xvfb as they are (e.g. "-extension", "XTEST" to leave one out).
class XvfbDisplay {
public:
    explicit XvfbDisplay(const QStringList& arguments = {}) {
        // Xvfb picks the display number itself and writes it to the file descriptor named here.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("Xvfb"),
                       QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp")} +
                           arguments);
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10'000))
                throw std::runtime_error("Could not start Xvfb (is the xvfb package installed?)");
        name_ = ":" + process_.readLine().trimmed().toStdString();
    }

    ~XvfbDisplay() {
        // Asked to end, Xvfb removes its socket and lock file; killed, it would leave them behind.
        process_.terminate();
        if (!process_.waitForFinished(10'000)) {
            process_.kill();
            process_.waitForFinished(10'000);
        }
    }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // The value DISPLAY takes to reach it.
    const std::string& name() const { return name_; }

private:
    QProcess process_;
    std::string name_;
};

}  // namespace ovrin::test
