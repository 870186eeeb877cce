/*
 * Lays out the contact dialog's four labelled fields at fixed places and runs it in a loop that
 * stores what was typed. saveWithContactDialog builds a fresh ContactDialog for each round, hands
 * the typed Contact to the store as an add or an edit, shows the store's messages, and then either
 * ends or opens the dialog again with the typed texts. Text goes between Qt and the store in the
 * local 8-bit encoding.
 */
#include "ui/contact_dialog.h"
#include "ui/form_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "records/phone_book_store.h"
#include "ui/message_box.h"
#include "ui/skin_title_bar.h"

namespace talvo {
namespace {

constexpr int kWidth = 380;
constexpr int kLabelX = 24;
constexpr int kFieldX = 150;
constexpr int kFieldWidth = 206;
constexpr int kFirstRowY = 56;
constexpr int kRowStep = 42;
// Rows start at y 56 and are 42 apart, so row 3 (mobile) sits at 56 + 3 * 42 = 182.
constexpr FieldRows kRows{kLabelX, kFieldX, kFieldWidth, kFirstRowY, kRowStep};

QString local(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

std::string local(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

}  // namespace

ContactDialog::ContactDialog(const Contact& shown, QWidget* parent) : SkinDialog(parent) {
    setWindowTitle(QStringLiteral("New Contact"));
    // Just below the fourth row: 56 + 4 * 42 + 8 = 232, and the dialog is 56 taller than that, 288
    // pixels.
    int buttonY = kFirstRowY + 4 * kRowStep + 8;
    setFixedSize(kWidth, buttonY + 56);

    SkinTitleBar::attach(*this, {SkinTitleBar::kCloseId, false, false});

    name_ = addLabelledField(this, kRows, QStringLiteral("Name"), QStringLiteral("name"), 0);
    business_ = addLabelledField(this, kRows, QStringLiteral("Business Phone"),
                                 QStringLiteral("business"), 1);
    home_ = addLabelledField(this, kRows, QStringLiteral("Home Phone"), QStringLiteral("home"), 2);
    mobile_ =
        addLabelledField(this, kRows, QStringLiteral("Mobile Phone"), QStringLiteral("mobile"), 3);
    name_->setText(local(shown.name));
    business_->setText(local(shown.business));
    home_->setText(local(shown.home));
    mobile_->setText(local(shown.mobile));

    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("save"));
    save->setGeometry(kFieldX, buttonY, 96, 34);
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Cancel's right edge lines up with the fields' right edge: 150 + 206 - 96 = 260.
    cancel->setGeometry(kFieldX + kFieldWidth - 96, buttonY, 96, 34);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    name_->setFocus();
}

Contact ContactDialog::contact() const {
    return Contact{local(name_->text()), local(business_->text()), local(home_->text()),
                   local(mobile_->text())};
}

Contact presetContact(const QString& text) {
    Contact contact;
    // The same test as the call log's isNumber.
    bool number = !text.isEmpty() && (text[0] == QLatin1Char('+') || text[0].isDigit());
    (number ? contact.mobile : contact.name) = local(text);
    return contact;
}

ContactDialogResult saveWithContactDialog(QWidget* parent, PhoneBookStore& store,
                                          ContactDialogUse use, const Contact& shown, int serial) {
    ContactDialogResult result;
    result.before = shown;
    Contact next = shown;
    // Each round opens a new dialog showing `next`: first the contact passed in, then whatever was
    // typed last.
    for (;;) {
        ContactDialog dialog(next, parent);
        // Cancel or closing returns with stored false; `before` still holds the contact as first
        // shown, however many rounds there were.
        if (dialog.exec() != QDialog::Accepted) return result;
        Contact typed = dialog.contact();
        // serial is used only for Edit; New and Preset both add.
        SaveResult saved = use == ContactDialogUse::Edit ? store.editContact(serial, typed)
                                                         : store.addContact(typed);
        // The messages show in the order the store gives them, before the outcome is looked at, so
        // a saved contact may show some too.
        for (const UserMessage& message : saved.messages)
            MessageBoxes::show(parent, local(message.text), local(message.caption),
                               MessageIcon::Stop);
        if (saved.outcome == SaveOutcome::Saved) {
            result.stored = true;
            result.saved = typed;
            return result;
        }
        // A contact refused for what it says (a missing field, a mobile number another
        // contact has) opens again with what was typed, to be put right.
        if (saved.outcome == SaveOutcome::NotStored) return result;
        next = typed;
    }
}

}  // namespace talvo
