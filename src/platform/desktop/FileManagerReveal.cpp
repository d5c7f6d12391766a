/*
 * Shows a file selected in the file manager over D-Bus, and falls back to opening its folder with
 * xdg-open. The call is made asynchronously, and a self-deleting watcher decides on the fallback
 * when the answer arrives.
 */
#include "platform/desktop/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QUrl>

namespace ovrin::platform {

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

QString fileUri(const std::filesystem::path& file) {
    // The URL's encoded form is ASCII, so Latin-1 decoding keeps it unchanged.
    return QString::fromLatin1(QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded());
}

}  // namespace

bool opensFolderInstead(QDBusError::ErrorType error) {
    // Only a missing reply or a timeout keeps the folder shut; any other error opens it.
    return error != QDBusError::NoError && error != QDBusError::NoReply && error != QDBusError::Timeout;
}

void revealInFileManager(const QDBusConnection& bus, const std::filesystem::path& file, ProgramLauncher launch) {
    // Built before the bus check so that both the immediate path and the deferred path open the
    // same folder.
    ProgramCommand openFolder{"xdg-open", {file.parent_path().string()}};
    if (!bus.isConnected()) {
        launch(openFolder);
        return;
    }
    QDBusMessage showItems = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService, QStringLiteral("ShowItems"));
    // No startup notification id: the file manager raises its window the way it does for any caller.
    showItems << QStringList{fileUri(file)} << QString();
    // The watcher is the lambda's context and deletes itself once finished, so nothing else owns
    // it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(showItems));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, launch = std::move(launch), openFolder = std::move(openFolder)] {
                         if (watcher->isError() && opensFolderInstead(watcher->error().type())) launch(openFolder);
                         watcher->deleteLater();
                     });
}

}  // namespace ovrin::platform
