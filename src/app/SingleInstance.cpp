/*
 * Keeps one running copy per user. A starting copy first calls forwardToRunningInstance, which
 * connects to the local socket named by socketName and writes an activation line. If nothing
 * answers, the copy calls listen, which claims that socket and runs the stored callback for each
 * message containing "activate". Both sides derive the same name, so forwarding has to be tried
 * before listening.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace ovrin::app {

namespace {

// A silent or stale socket costs a starting copy at most this wait before it goes on to listen.
constexpr int connectTimeoutMs = 500;
constexpr QByteArrayView activateMessage = "activate\n";

}  // namespace

QString SingleInstance::socketName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("ovrin.instance"));
}

bool SingleInstance::forwardToRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (!socket.waitForConnected(connectTimeoutMs)) return false;
    socket.write(activateMessage.data(), activateMessage.size());
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(std::function<void()> activate) {
    activate_ = std::move(activate);
    server_ = new QLocalServer(this);
    // Only the same user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on the socket a moment ago, so a file left there is from a copy that
    // crashed: take its place.
    if (!server_->listen(socketName())) {
        QLocalServer::removeServer(socketName());
        if (!server_->listen(socketName())) return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            // Each accepted socket deletes itself once the other copy hangs up.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("activate") && activate_) activate_();
            });
        }
    });
    return true;
}

}  // namespace ovrin::app
