#include "ui/background_task.h"

#include <QThread>

namespace talvo {

BackgroundTask::BackgroundTask(QObject* owner) : QObject(owner) {}

BackgroundTask::~BackgroundTask() {
    if (!thread_) return;
    thread_->wait();
    // Its finished signal will not be delivered any more: the thread is ours to free.
    delete thread_;
}

bool BackgroundTask::run(std::function<void()> work, std::function<void()> done) {
    if (thread_) return false;
    thread_ = QThread::create(std::move(work));
    QThread* thread = thread_;
    connect(thread, &QThread::finished, this, [this, thread, done = std::move(done)] {
        if (thread_ == thread) thread_ = nullptr;
        thread->deleteLater();
        if (done) done();
    });
    thread->start();
    return true;
}

void BackgroundTask::post(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

}  // namespace talvo
