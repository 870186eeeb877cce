#include "ui/conference_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/skin_images.h"

namespace talvo {

ConferenceDialog::ConferenceDialog(std::function<void()> pickFromPhoneBook, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Add Number to Conference"));
    setWindowIcon(SkinImages::appIcon());
    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("c1117"));
    auto* add = new QPushButton(QStringLiteral("Add/Call"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* pick = new QPushButton(QStringLiteral("Add from PhoneBook/Contact"), this);
    add->setObjectName(QStringLiteral("c1"));
    cancel->setObjectName(QStringLiteral("c2"));
    pick->setObjectName(QStringLiteral("c1077"));
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pick, &QPushButton::clicked, this, [pick = std::move(pickFromPhoneBook)] {
        if (pick) pick();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pick);
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Number to add:"), this));
    layout->addWidget(number_);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

QString ConferenceDialog::number() const {
    return number_->text();
}

void ConferenceDialog::setNumber(const QString& number) {
    number_->setText(number);
}

}  // namespace talvo
