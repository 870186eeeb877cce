/*
 * Shows the program's name and version lines, a switch for the diagnostic log, and a label saying
 * where the log goes. The box starts from the kept setting read through files_. Toggling it calls
 * switchLog, which asks keepDiagnosticLog to change the setting; when that fails, switchLog puts
 * the box back and shows the error. In every case switchLog then refreshes the label from the
 * log's current path. OK accepts the dialog.
 */
#include "ui/about_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/diagnostic_log.h"
#include "ui/diagnostic_log_setting.h"
#include "ui/message_box.h"
#include "ui/skin_images.h"
#include "ui/skin_title_bar.h"

namespace talvo {

AboutDialog::AboutDialog(RecordFiles files, QWidget* parent)
    : SkinDialog(parent), files_(std::move(files)) {
    setWindowTitle(QStringLiteral("About TALVO PHONE"));
    SkinTitleBar::attach(*this);
    auto* icon = new QLabel(this);
    icon->setAccessibleName(QStringLiteral("TALVO PHONE"));
    icon->setPixmap(SkinImages::appIcon().pixmap(48, 48));
    auto* texts = new QVBoxLayout;
    for (const char* line :
         {"TALVO PHONE ", "Signalling Version: 2.12", "Dialer Version: 1.0.1.0(2)"}) {
        texts->addWidget(new QLabel(QString::fromLatin1(line), this));
    }
    keepLog_ = new QCheckBox(QStringLiteral("Keep a diagnostic log"), this);
    keepLog_->setToolTip(
        QStringLiteral("Registration, calls, sound device errors and every SIP message, with "
                       "the time; never the PIN. Also: talvo-phone --log FILE"));
    // The box is set before its toggled signal is connected below, so this initial state never
    // calls switchLog.
    keepLog_->setChecked(diagnosticLogKept(files_));
    logPlace_ = new QLabel(this);
    logPlace_->setAccessibleDescription(QStringLiteral("Where the diagnostic log goes"));
    logPlace_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    logPlace_->setWordWrap(true);
    showWhereTheLogGoes();
    connect(keepLog_, &QCheckBox::toggled, this, &AboutDialog::switchLog);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts);
    setDefaultButton(ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(keepLog_);
    layout->addWidget(logPlace_);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

QString AboutDialog::logText() const {
    return logPlace_->text();
}

void AboutDialog::switchLog(bool on) {
    std::string error;
    if (!keepDiagnosticLog(files_, on, error)) {
        // The blocker stops the reverted box from firing toggled, which would call switchLog again
        // with the opposite value.
        const QSignalBlocker quiet(keepLog_);
        keepLog_->setChecked(!on);
        MessageBoxes::show(this, QString::fromStdString(error), QStringLiteral("TALVO PHONE"),
                           MessageIcon::Stop);
    }
    // This runs after success and failure alike, so the label follows where the log actually goes
    // rather than what the box shows.
    showWhereTheLogGoes();
}

void AboutDialog::showWhereTheLogGoes() {
    // An empty path means no log is being written.
    const std::string path = diagnostic_log::path();
    logPlace_->setText(
        path.empty()
            ? QStringLiteral("The diagnostic log is off.")
            : QStringLiteral("Writing the diagnostic log to %1").arg(QString::fromStdString(path)));
}

}  // namespace talvo
