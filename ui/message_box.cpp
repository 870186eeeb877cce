/*
 * Builds the phone's Qt message boxes in the skinned frame, each with plain-text content and
 * deleted on close. Every entry point first checks the process-wide recorder. When one is set, it
 * receives the text and caption and no box is created. showCollected keeps one box per caption and
 * appends to it while that box is visible.
 */
#include "ui/message_box.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>

#include "ui/skin_title_bar.h"

namespace talvo {
namespace {

// A function-local static, so every entry point and setRecorder share one recorder; an empty
// std::function tests false and means real boxes are shown.
MessageBoxes::Recorder& recorder() {
    static MessageBoxes::Recorder instance;
    return instance;
}

QMessageBox* newBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                    const QString& caption, QMessageBox::StandardButtons buttons) {
    auto* box = new QMessageBox(icon, caption, text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    SkinTitleBar::attach(*box);
    return box;
}

}  // namespace

void MessageBoxes::show(QWidget* parent, const QString& text, const QString& caption,
                        MessageIcon icon, bool modal, const QString& detail) {
    if (recorder()) {
        recorder()(text, caption);
        return;
    }
    QMessageBox* box =
        newBox(parent, icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Information,
               text, caption, QMessageBox::Ok);
    if (!detail.isEmpty()) box->setInformativeText(detail);
    if (modal) {
        box->exec();
    } else {
        box->setModal(false);
        box->show();
    }
}

void MessageBoxes::showCollected(QWidget* parent, const QString& text, const QString& caption) {
    if (recorder()) {
        recorder()(text, caption);
        return;
    }
    // Keyed by caption only. The QPointer goes null when its box closes and deletes itself, so the
    // next text under that caption opens a fresh box.
    static QHash<QString, QPointer<QMessageBox>> open;
    QPointer<QMessageBox>& box = open[caption];
    if (box && box->isVisible()) {
        box->setText(box->text() + QLatin1Char('\n') + text);
        box->adjustSize();
        return;
    }
    box = newBox(parent, QMessageBox::Information, text, caption, QMessageBox::Ok);
    box->setModal(false);
    box->show();
}

bool MessageBoxes::ask(QWidget* parent, const QString& text, const QString& caption) {
    if (recorder()) {
        recorder()(text, caption);
        return true;
    }
    QMessageBox* box =
        newBox(parent, QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No);
    // Deletion on close is turned off so the result can still be read after exec() returns; the
    // box is then deleted here by hand.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    bool yes = box->exec() == QMessageBox::Yes;
    delete box;
    return yes;
}

void MessageBoxes::setRecorder(Recorder r) {
    recorder() = std::move(r);
}

}  // namespace talvo
