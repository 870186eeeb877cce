#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace talvo {

// Turns the signals that ask a program to end (SIGTERM at logout or shutdown, SIGINT from the
// terminal, SIGHUP when the terminal goes) into a call on the user-interface thread, so that
// the program leaves through its own exit path instead of being cut off.
class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

  signals:
    void received(int signalNumber);

  private:
    void drain();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace talvo
