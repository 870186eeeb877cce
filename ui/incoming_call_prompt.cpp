/*
 * Keeps at most one incoming-call dialog over the handset window and turns how it ends into engine
 * calls. offer() opens it or only refreshes its caption. finished() always stops the local ring,
 * but answers or hangs up only when the user, not closeByEngine(), closed it.
 */
#include "ui/incoming_call_prompt.h"

#include <QWidget>

#include "engine/phone_engine.h"

namespace talvo {

IncomingCallPrompt::IncomingCallPrompt(PhoneEngine& engine, QWidget& window, QObject* parent)
    : QObject(parent), engine_(engine), window_(window) {}

void IncomingCallPrompt::offer(const QString& caller) {
    QString caption = QStringLiteral("Incoming Call From  %1").arg(caller);
    // The QPointer clears itself when the dialog, deleted on close, goes away, so a non-null
    // pointer means the dialog is still up.
    if (dialog_) {
        dialog_->setCaption(caption);
        return;
    }
    closedByEngine_ = false;
    dialog_ = new IncomingCallDialog(caption, &window_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setModal(true);
    connect(dialog_, &QDialog::finished, this, &IncomingCallPrompt::finished);
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void IncomingCallPrompt::closeByEngine() {
    if (!dialog_) return;
    closedByEngine_ = true;
    dialog_->reject();
}

void IncomingCallPrompt::finished(int result) {
    dialog_ = nullptr;
    engine_.stopLocalRing();
    if (closedByEngine_) return;
    if (result == QDialog::Accepted) {
        engine_.answer();
    } else if (engine_.inCall()) {
        engine_.hangUp();
    }
}

}  // namespace talvo
