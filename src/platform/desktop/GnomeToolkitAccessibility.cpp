/*
 * Turns GNOME's toolkit-accessibility key on, but only after a `gsettings list-keys` run shows
 * that the key exists. The listing runs as an unparented QProcess, and its finished, error and
 * timeout handlers between them delete it or end it. Only a normal zero exit whose output names
 * the key leads to `launch`.
 */
#include "platform/desktop/GnomeToolkitAccessibility.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>

namespace ovrin::platform {

namespace {

constexpr std::string_view schema = "org.gnome.desktop.interface";
constexpr std::string_view key = "toolkit-accessibility";
// Listing keys reads compiled schemas only; one that takes longer than this is not coming back.
constexpr std::chrono::seconds listingLimit{5};

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Matches whole lines exactly, with no trimming: "a\ntoolkit-accessibility\n" gives true, but "
// toolkit-accessibility" does not.
bool listsToolkitAccessibility(std::string_view listedKeys) {
    std::size_t start = 0;
    while (start < listedKeys.size()) {
        const std::size_t end = std::min(listedKeys.find('\n', start), listedKeys.size());
        if (listedKeys.substr(start, end - start) == key) return true;
        start = end + 1;
    }
    return false;
}

ProgramCommand turnOnToolkitAccessibility() {
    return {"gsettings", {"set", std::string(schema), std::string(key), "true"}};
}

void turnOnToolkitAccessibilityWhereKnown(ProgramLauncher launch) {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    // Without gsettings on the PATH there is no switch to set.
    if (gsettings.isEmpty()) return;
    auto* listing = new QProcess;
    listing->setProgram(gsettings);
    listing->setArguments({QStringLiteral("list-keys"), qt(schema)});
    // The listing's error text is thrown away; only its standard output is read.
    listing->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(listing, &QProcess::finished, listing,
                     [listing, launch = std::move(launch)](int code, QProcess::ExitStatus status) {
                         const QByteArray keys = listing->readAllStandardOutput();
                         if (status == QProcess::NormalExit && code == 0 &&
                             listsToolkitAccessibility(std::string_view(keys.constData(), keys.size())))
                             launch(turnOnToolkitAccessibility());
                         listing->deleteLater();
                     });
    // A process that never started never finishes either.
    QObject::connect(listing, &QProcess::errorOccurred, listing, [listing](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) listing->deleteLater();
    });
    // The timer belongs to the process, so it goes when the process is deleted. A kill ends the
    // process with a crash exit, which the finished handler passes over before deleting it.
    QTimer::singleShot(listingLimit, listing, [listing] { listing->kill(); });
    listing->start();
}

}  // namespace ovrin::platform
