#include "ui/number_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/skin_images.h"

namespace talvo {

NumberDialog::NumberDialog(const QString& title, const QString& prompt,
                           const QString& confirmCaption, int minimumWidth, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setWindowIcon(SkinImages::appIcon());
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

    buttons_ = new QHBoxLayout;
    buttons_->addStretch();
    buttons_->addWidget(confirm);
    buttons_->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    layout->addWidget(number_);
    layout->addLayout(buttons_);
    setMinimumWidth(minimumWidth);
}

QString NumberDialog::number() const {
    return number_->text();
}

void NumberDialog::setNumber(const QString& number) {
    number_->setText(number);
}

void NumberDialog::addLeadingButton(QPushButton* button) {
    buttons_->insertWidget(0, button);
}

}  // namespace talvo
