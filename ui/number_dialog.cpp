/*
 * Builds a skinned dialog with a prompt label, a number field, and confirm and Cancel buttons, for
 * subclasses that ask for one number. The typed text goes through toDialString in the local 8-bit
 * encoding. numberDialable() reports a refusal in a stop box, so a subclass can call it from its
 * own accept() and stay open on failure.
 */
#include "ui/number_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/dial_string.h"
#include "ui/message_box.h"
#include "ui/skin_title_bar.h"

namespace talvo {

NumberDialog::NumberDialog(const QString& title, const QString& prompt,
                           const QString& confirmCaption, int minimumWidth, QWidget* parent)
    : SkinDialog(parent) {
    setWindowTitle(title);
    SkinTitleBar::attach(*this);
    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("c1117"));
    auto* confirm = new QPushButton(confirmCaption, this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    confirm->setObjectName(QStringLiteral("c1"));
    cancel->setObjectName(QStringLiteral("c2"));
    confirm->setDefault(true);
    // accept() is virtual: a dialog that checks the number first gets its own.
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The button row is kept so that addLeadingButton() can insert at index 0, ahead of the
    // stretch, which puts the new button at the row's left edge.
    buttons_ = new QHBoxLayout;
    buttons_->addStretch();
    buttons_->addWidget(confirm);
    buttons_->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    auto* label = new QLabel(prompt, this);
    label->setBuddy(number_);
    layout->addWidget(label);
    layout->addWidget(number_);
    layout->addLayout(buttons_);
    setMinimumWidth(minimumWidth);
}

QString NumberDialog::number() const {
    return number_->text();
}

std::string NumberDialog::dialString() const {
    return toDialString(number_->text().toLocal8Bit().toStdString()).number;
}

bool NumberDialog::numberDialable() {
    DialString dial = toDialString(number_->text().toLocal8Bit().toStdString());
    // An empty refusal text means toDialString accepted the number.
    if (dial.refusal.empty()) return true;
    MessageBoxes::show(this, QString::fromLocal8Bit(dial.refusal),
                       QString::fromLatin1(kDialStringCaption), MessageIcon::Stop);
    return false;
}

void NumberDialog::setNumber(const QString& number) {
    number_->setText(number);
}

void NumberDialog::addLeadingButton(QPushButton* button) {
    buttons_->insertWidget(0, button);
}

}  // namespace talvo
