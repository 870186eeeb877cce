#include "ui/transfer_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/message_box.h"
#include "ui/skin_images.h"

namespace talvo {

TransferDialog::TransferDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Call Transfer"));
    setWindowIcon(SkinImages::appIcon());
    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("c1117"));
    auto* transfer = new QPushButton(QStringLiteral("Transfer"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    transfer->setObjectName(QStringLiteral("c1"));
    cancel->setObjectName(QStringLiteral("c2"));
    transfer->setDefault(true);
    connect(transfer, &QPushButton::clicked, this, &TransferDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(transfer);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Transfer the call to:"), this));
    layout->addWidget(number_);
    layout->addLayout(buttons);
    setMinimumWidth(300);
}

QString TransferDialog::number() const {
    return number_->text();
}

void TransferDialog::accept() {
    if (number_->text().isEmpty()) {
        MessageBoxes::show(this, QStringLiteral("Invalid Number"), QStringLiteral("Empty Number"),
                           MessageIcon::Stop);
        return;
    }
    QDialog::accept();
}

}  // namespace talvo
