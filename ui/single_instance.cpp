/*
 * Keeps one window per user: a running process listens on a local socket named from the user id
 * and its own process id. A later process that knows that id connects, writes the word "raise" and
 * disconnects. Any data that contains the word runs the stored callback, which stays empty until
 * listen is called.
 */
#include "ui/single_instance.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>

namespace talvo {
namespace {

constexpr int kTimeoutMs = 2000;
constexpr char kRaise[] = "raise\n";

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting peers, so the queue is drained in
        // a loop.
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains("raise") && raise_) raise_();
            });
        }
    });
}

bool SingleInstance::bringToFront(qint64 pid) {
    QLocalSocket socket;
    socket.connectToServer(socketName(pid));
    if (!socket.waitForConnected(kTimeoutMs)) return false;
    socket.write(kRaise);
    bool sent = socket.waitForBytesWritten(kTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::listen(std::function<void()> raise) {
    raise_ = std::move(raise);
    QString name = socketName(QCoreApplication::applicationPid());
    // Clears a leftover socket file of the same name, which would otherwise make listen fail.
    QLocalServer::removeServer(name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(name);
}

QString SingleInstance::socketName(qint64 pid) {
    return QStringLiteral("talvo-phone-%1-%2").arg(::getuid()).arg(pid);
}

}  // namespace talvo
