#include "ui/single_instance.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <algorithm>
#include <vector>

namespace talvo {
namespace {

constexpr int kTimeoutMs = 2000;
constexpr char kRaise[] = "raise\n";

// The executable behind /proc/<pid>, or, when the link cannot be read (another user's
// process), the kernel's short command name.
QString executableOf(const QString& procEntry) {
    QString target = QFile::symLinkTarget(procEntry + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        target.remove(QStringLiteral(" (deleted)"));
        return QFileInfo(target).fileName();
    }
    QFile comm(procEntry + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool ownedByThisUser(const QString& procEntry) {
    return QFileInfo(procEntry).ownerId() == ::getuid();
}

// The kernel keeps 15 characters of a command name.
bool sameProgram(const QString& found, const QString& name) {
    return found == name || (found.size() == 15 && name.startsWith(found));
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains("raise") && raise_) raise_();
            });
        }
    });
}

QString SingleInstance::executableName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

qint64 SingleInstance::findRunningInstance(const QString& name) {
    const qint64 self = QCoreApplication::applicationPid();
    std::vector<qint64> pids;
    QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        qint64 pid = entry.toLongLong(&numeric);
        if (numeric && pid != self) pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        QString entry = QStringLiteral("/proc/%1").arg(pid);
        if (ownedByThisUser(entry) && sameProgram(executableOf(entry), name)) return pid;
    }
    return 0;
}

bool SingleInstance::bringToFront(const QString& name, qint64 pid) {
    QLocalSocket socket;
    socket.connectToServer(socketName(name, pid));
    if (!socket.waitForConnected(kTimeoutMs)) return false;
    socket.write(kRaise);
    bool sent = socket.waitForBytesWritten(kTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::listen(std::function<void()> raise) {
    raise_ = std::move(raise);
    QString name = socketName(executableName(), QCoreApplication::applicationPid());
    QLocalServer::removeServer(name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(name);
}

QString SingleInstance::socketName(const QString& name, qint64 pid) {
    return QStringLiteral("%1-%2-%3").arg(name).arg(::getuid()).arg(pid);
}

}  // namespace talvo
