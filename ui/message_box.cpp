#include "ui/message_box.h"

#include <QMessageBox>

namespace talvo {
namespace {

MessageBoxes::Recorder& recorder() {
    static MessageBoxes::Recorder instance;
    return instance;
}

}  // namespace

void MessageBoxes::show(QWidget* parent, const QString& text, const QString& caption,
                        MessageIcon icon, bool modal) {
    if (recorder()) {
        recorder()(text, caption);
        return;
    }
    auto* box = new QMessageBox(
        icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Information, caption, text,
        QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (modal) {
        box->exec();
    } else {
        box->setModal(false);
        box->show();
    }
}

void MessageBoxes::setRecorder(Recorder r) {
    recorder() = std::move(r);
}

}  // namespace talvo
