/*
 * Builds the fixed-size account form: three labelled fields on a 44-pixel grid, a save box, and
 * three skinned keys under them. Login accepts. Reset goes to reject(), which empties the fields
 * while the dialog stays open. The Close key, Escape and the window's close button all end the
 * dialog rejected with the fields untouched. account() reads the fields back through the local
 * 8-bit encoding into an AccountBlock.
 */
#include "ui/account_dialog.h"
#include "ui/form_widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "ui/skin_title_bar.h"
#include "ui/skinned_button.h"

namespace talvo {
namespace {

constexpr int kWidth = 408;
constexpr int kHeight = 294;
constexpr int kLabelX = 28;
constexpr int kFieldX = 150;
constexpr int kFieldWidth = 230;
constexpr int kFirstRowY = 62;
constexpr int kRowStep = 44;
// Row i sits at y = 62 + 44 * i: User Name at 62, Password at 106, Caller ID at 150, and the save
// row after them at 194, clear of the keys at 238.
constexpr FieldRows kRows{kLabelX, kFieldX, kFieldWidth, kFirstRowY, kRowStep};
constexpr int kButtonY = 238;

QString fieldText(const char* field) {
    return QString::fromLocal8Bit(field);
}

}  // namespace

AccountDialog::AccountDialog(const AccountBlock& current, bool saveAccount, QWidget* parent)
    : SkinDialog(parent) {
    setWindowTitle(QStringLiteral("Account Setting"));
    setFixedSize(kWidth, kHeight);

    SkinTitleBar::attach(*this, {SkinTitleBar::kCloseId, false, false});

    userName_ =
        addLabelledField(this, kRows, QStringLiteral("User Name:"), QStringLiteral("userName"), 0);
    password_ =
        addLabelledField(this, kRows, QStringLiteral("Password:"), QStringLiteral("password"), 1);
    password_->setEchoMode(QLineEdit::Password);
    callerId_ =
        addLabelledField(this, kRows, QStringLiteral("Caller ID:"), QStringLiteral("callerId"), 2);

    auto* saveLabel = new QLabel(QStringLiteral("Save Account:"), this);
    // The label spans from the label column to the field column, 150 - 28 = 122 pixels wide.
    saveLabel->setGeometry(kLabelX, kFirstRowY + 3 * kRowStep, kFieldX - kLabelX, 30);
    save_ = new QCheckBox(this);
    save_->setObjectName(QStringLiteral("saveAccount"));
    save_->setAccessibleName(QStringLiteral("Save Account"));
    saveLabel->setBuddy(save_);
    // As wide as its box: a click anywhere on it toggles it.
    save_->setGeometry(kFieldX, kFirstRowY + 3 * kRowStep, 20, 30);

    userName_->setText(fieldText(current.userName));
    password_->setText(fieldText(current.password));
    callerId_->setText(fieldText(current.callerId));
    save_->setChecked(saveAccount);

    // The three keys stand 126 pixels apart, at x 20, 146 and 272.
    auto* login = addButton(1, QStringLiteral("Login"), QStringLiteral("account-login-normal"),
                            QStringLiteral("account-login-pressed"),
                            QStringLiteral("account-login-highlighted"), 20, kButtonY);
    auto* reset =
        addButton(2, QStringLiteral("Reset"), QStringLiteral("account-reset-normal"),
                  QStringLiteral("account-reset-pressed"),
                  QStringLiteral("account-reset-highlighted"), 146, kButtonY, QColor(43, 48, 56));
    auto* close =
        addButton(3, QStringLiteral("Close"), QStringLiteral("account-close-normal"),
                  QStringLiteral("account-close-pressed"),
                  QStringLiteral("account-close-highlighted"), 272, kButtonY, QColor(43, 48, 56));
    login->setObjectName(QStringLiteral("login"));
    reset->setObjectName(QStringLiteral("reset"));
    close->setObjectName(QStringLiteral("close"));
    connect(login, &QAbstractButton::clicked, this, &QDialog::accept);
    // Reset goes to the overridden reject(), which only clears the fields, so the dialog stays
    // open.
    connect(reset, &QAbstractButton::clicked, this, &AccountDialog::reject);
    // Close calls done() directly, bypassing that reject(), so the dialog ends rejected.
    connect(close, &QAbstractButton::clicked, this, [this] { done(QDialog::Rejected); });
    setDefaultButton(login);
    userName_->setFocus();
}

// Each text is converted with the local 8-bit encoding, matching how fieldText decoded the stored
// values.
AccountBlock AccountDialog::account() const {
    return AccountBlock::fromLogin(userName_->text().toLocal8Bit().toStdString(),
                                   password_->text().toLocal8Bit().toStdString(),
                                   callerId_->text().toLocal8Bit().toStdString());
}

bool AccountDialog::saveAccount() const {
    return save_->isChecked();
}

// This does not call the base reject(), so nothing hides the dialog or sets its result.
void AccountDialog::reject() {
    userName_->clear();
    password_->clear();
    callerId_->clear();
}

void AccountDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is Close, as in every dialog: it leaves the fields and the saved account alone
    // (Reset is the key that empties them). Enter presses the focused key, else Login.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        done(QDialog::Rejected);
        return;
    }
    SkinDialog::keyPressEvent(event);
}

void AccountDialog::closeEvent(QCloseEvent* event) {
    // Closing the window is Close, not Reset.
    event->accept();
    // The dialog ends here directly rather than through reject(), which would leave it open.
    done(QDialog::Rejected);
}

}  // namespace talvo
