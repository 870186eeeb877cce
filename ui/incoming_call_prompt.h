#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "ui/incoming_call_dialog.h"

class QWidget;

namespace talvo {

class PhoneEngine;

// The incoming-call dialog over the handset while a received call waits. Accepting answers
// the call; rejecting refuses it while it still waits. When the caller gives up first, the
// engine closes the dialog and nothing more is done.
class IncomingCallPrompt : public QObject {
    Q_OBJECT

  public:
    IncomingCallPrompt(PhoneEngine& engine, QWidget& window, QObject* parent = nullptr);

    // `caller`: the name or number to show. A repeated offer only updates the open dialog.
    void offer(const QString& caller);
    void closeByEngine();
    IncomingCallDialog* dialog() const { return dialog_; }

  private:
    void finished(int result);

    PhoneEngine& engine_;
    QWidget& window_;
    QPointer<IncomingCallDialog> dialog_;
    bool closedByEngine_ = false;
};

}  // namespace talvo
