#pragma once

#include <QString>

#include "records/contact.h"
#include "ui/skin_dialog.h"

class QLineEdit;

namespace talvo {

class PhoneBookStore;

// "New Contact": a contact's name and its business, home and mobile numbers. Save ends it
// accepted, Cancel rejected; storing is up to the caller (see saveWithContactDialog).
class ContactDialog : public SkinDialog {
    Q_OBJECT

  public:
    explicit ContactDialog(const Contact& shown, QWidget* parent = nullptr);

    // The four texts as typed (local encoding).
    Contact contact() const;

    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* businessEdit() const { return business_; }
    QLineEdit* homeEdit() const { return home_; }
    QLineEdit* mobileEdit() const { return mobile_; }

  private:
    QLineEdit* name_;
    QLineEdit* business_;
    QLineEdit* home_;
    QLineEdit* mobile_;
};

// The three ways the contact dialog is opened.
enum class ContactDialogUse {
    New,     // empty; Save adds
    Edit,    // the selected contact; Save rewrites its record
    Preset,  // a number or name from the call log; Save adds
};

// The contact to show for a text from the call log: one starting with "+" or a digit is a
// mobile number, anything else a name.
Contact presetContact(const QString& text);

struct ContactDialogResult {
    bool stored = false;
    Contact before;  // as the dialog opened
    Contact saved;   // as stored
};

// Shows the contact dialog until a contact is stored or the dialog is cancelled. A contact
// that fails validation, or (when adding) has a mobile number another contact has ("Duplicate
// Entry"), is not stored: its messages show in order and the dialog opens again with the
// texts just typed. `serial` is the record to rewrite for an edit.
ContactDialogResult saveWithContactDialog(QWidget* parent, PhoneBookStore& store,
                                          ContactDialogUse use, const Contact& shown,
                                          int serial = 0);

}  // namespace talvo
