/*
 * Uses a self-pipe. The handler writes the signal number as one byte to a non-blocking pipe, and a
 * QSocketNotifier on the read end calls drain on the event loop, which emits received once per
 * byte. The constructor sets up the pipe and the notifier before it installs the handlers. The
 * destructor restores the default actions before it clears the write end and closes the pipe.
 */
#include "app/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace talvo {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the live object's pipe; the handler may only write to it.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void onTerminationSignal(int signalNumber) {
    // errno is saved and restored because write may change it under the code the signal
    // interrupted.
    int saved = errno;
    auto byte = static_cast<unsigned char>(signalNumber);
    // On a full pipe the non-blocking write fails and the byte is dropped rather than blocking
    // inside the handler.
    if (writeEnd >= 0) (void)::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // If the pipe cannot be made, no handler is installed, pipe_ stays at -1, and the destructor
    // returns at once.
    if (::pipe(pipe_) != 0) return;
    for (int fd : pipe_) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::drain);
    // Set only once the notifier is connected and before any handler exists, so a signal never
    // writes to a pipe that is not watched.
    writeEnd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (pipe_[0] < 0) return;
    // Defaults are restored before writeEnd is cleared and the descriptors are closed, so a late
    // signal cannot write to a closed descriptor.
    for (int number : kSignals) std::signal(number, SIG_DFL);
    writeEnd = -1;
    notifier_.reset();
    for (int fd : pipe_) ::close(fd);
}

void TerminationSignals::drain() {
    unsigned char byte;
    while (::read(pipe_[0], &byte, 1) == 1) emit received(byte);
}

}  // namespace talvo
