#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace talvo {

// The hand-over between two windows of the same user: the running window listens on a local
// socket named after its process, and a later start that found it (see RunningPhoneLock) asks
// it there to bring its window to the front.
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    explicit SingleInstance(QObject* parent = nullptr);

    // Asks the window of process `pid` to bring itself to the front; false when it could not
    // be reached.
    static bool bringToFront(qint64 pid);

    // Listens for later starts; `raise` runs (on this thread) for each one.
    bool listen(std::function<void()> raise);

  private:
    static QString socketName(qint64 pid);

    QLocalServer server_;
    std::function<void()> raise_;
};

}  // namespace talvo
