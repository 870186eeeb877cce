#pragma once

#include "engine/account_block.h"
#include "ui/skin_dialog.h"

class QCheckBox;
class QLineEdit;

namespace talvo {

// "Account Setting": user name, PIN and caller ID, and whether to keep them for the next
// start. Login (or Enter) ends it accepted; Reset (or Escape) empties the three fields and
// keeps it open; Close ends it without a login.
class AccountDialog : public SkinDialog {
    Q_OBJECT

  public:
    AccountDialog(const AccountBlock& current, bool saveAccount, QWidget* parent = nullptr);

    // The login as typed: each text cut to 49 characters, an empty caller ID taken from the
    // user name.
    AccountBlock account() const;
    bool saveAccount() const;

    QLineEdit* userNameEdit() const { return userName_; }
    QLineEdit* passwordEdit() const { return password_; }
    QLineEdit* callerIdEdit() const { return callerId_; }
    QCheckBox* saveAccountBox() const { return save_; }

  public slots:
    // Escape lands here: it empties the fields instead of closing.
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QLineEdit* userName_;
    QLineEdit* password_;
    QLineEdit* callerId_;
    QCheckBox* save_;
};

}  // namespace talvo
