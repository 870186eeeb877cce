/*
 * Checks the transfer number when the user confirms: only a non-empty number for which
 * numberDialable returns true closes the dialog.
 */
#include "ui/transfer_dialog.h"

#include "ui/message_box.h"

namespace talvo {

TransferDialog::TransferDialog(QWidget* parent)
    : NumberDialog(QStringLiteral("Call Transfer"), QStringLiteral("Transfer the call to:"),
                   QStringLiteral("Transfer"), 300, parent) {}

void TransferDialog::accept() {
    if (number().isEmpty()) {
        MessageBoxes::show(this, QStringLiteral("Invalid Number"), QStringLiteral("Empty Number"),
                           MessageIcon::Stop);
        return;
    }
    // Returning without QDialog::accept keeps the dialog open.
    if (!numberDialable()) return;
    QDialog::accept();
}

}  // namespace talvo
