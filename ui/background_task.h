#pragma once

#include <QObject>
#include <functional>

class QThread;

namespace talvo {

// Long work of a window (loading, importing, sorting and rewriting the phone book) on a
// thread of its own, so the window keeps answering. One task at a time; `done` runs on the
// owner's thread once the work has ended. The work must not touch widgets: it reports
// through post().
class BackgroundTask : public QObject {
    Q_OBJECT

  public:
    explicit BackgroundTask(QObject* owner);
    // Waits for work still running: it may use what the owner holds.
    ~BackgroundTask() override;

    bool busy() const { return thread_ != nullptr; }
    // False when a task is already running.
    bool run(std::function<void()> work, std::function<void()> done);
    // Runs `step` on the owner's thread, later; from any thread.
    void post(std::function<void()> step);

  private:
    QThread* thread_ = nullptr;
};

}  // namespace talvo
