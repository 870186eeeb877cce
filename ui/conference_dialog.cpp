/*
 * A number dialog for one more conference call leg, with an extra leading button that runs the
 * caller's pick callback.
 */
#include "ui/conference_dialog.h"

#include <QPushButton>

namespace talvo {

ConferenceDialog::ConferenceDialog(std::function<void()> pickFromPhoneBook, QWidget* parent)
    : NumberDialog(QStringLiteral("Add Number to Conference"), QStringLiteral("Number to add:"),
                   QStringLiteral("Add/Call"), 420, parent) {
    auto* pick = new QPushButton(QStringLiteral("Add from PhoneBook/Contact"), this);
    pick->setObjectName(QStringLiteral("c1077"));
    connect(pick, &QPushButton::clicked, this, [pick = std::move(pickFromPhoneBook)] {
        if (pick) pick();
    });
    addLeadingButton(pick);
}

void ConferenceDialog::accept() {
    // OK closes the dialog only when numberDialable agrees; otherwise it stays open.
    if (numberDialable()) QDialog::accept();
}

}  // namespace talvo
