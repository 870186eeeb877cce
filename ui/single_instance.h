#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace talvo {

// One running copy per user: a later start finds the running copy by the name of its
// executable, asks it over a local socket to bring its window to the front, and ends.
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    explicit SingleInstance(QObject* parent = nullptr);

    // The base name of this process's executable.
    static QString executableName();
    // Another process of this user whose executable has `name`; 0 when there is none.
    static qint64 findRunningInstance(const QString& name);
    // Asks copy `pid` to bring its window to the front; false when it could not be reached.
    static bool bringToFront(const QString& name, qint64 pid);

    // Listens for later starts; `raise` runs (on this thread) for each one.
    bool listen(std::function<void()> raise);

  private:
    static QString socketName(const QString& name, qint64 pid);

    QLocalServer server_;
    std::function<void()> raise_;
};

}  // namespace talvo
