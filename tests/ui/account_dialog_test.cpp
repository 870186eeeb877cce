// "Account Setting": what its keys do, how the typed login becomes the account, and the
// account at start-up and from the PIN key.
#include "ui/account_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <cstring>

#include "engine/account_store.h"
#include "engine/phone_engine.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/handset_layout.h"

namespace talvo {
namespace {

using test::WindowHarness;

// Drives the account dialog and the window's account start-up through real Qt widgets. Each test
// builds either an AccountDialog or a WindowHarness, acts on named buttons or keys, and then
// checks the dialog's result and fields, the engine's account and the account file. Buttons are
// looked up by object name, so the strings "reset", "close" and "login" must match the names the
// dialog gives them. The start-up and PIN-key tests register a handler with test::onNextModal
// before the call that opens the modal dialog, so that the handler can act on that dialog and
// close it.
QAbstractButton* button(QWidget* dialog, const char* name) {
    return dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// Every test here needs a Qt application before it builds a widget, which SetUp provides. current
// is the account each dialog test opens with.
class AccountDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ensureUiApp(); }
    // The three login strings go to the user name, password and caller id fields in that order, as
    // the first test checks.
    AccountBlock current = AccountBlock::fromLogin("1001", "1234", "Alice");
};

TEST_F(AccountDialogTest, OpensWithTheCurrentAccountAndSaveFlag) {
    // The second argument is the save flag, which the dialog shows as the state of the save
    // checkbox.
    AccountDialog dialog(current, true);
    EXPECT_EQ(dialog.windowTitle(), "Account Setting");
    EXPECT_EQ(dialog.userNameEdit()->text(), "1001");
    EXPECT_EQ(dialog.passwordEdit()->text(), "1234");
    EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.callerIdEdit()->text(), "Alice");
    EXPECT_TRUE(dialog.saveAccountBox()->isChecked());
}

TEST_F(AccountDialogTest, ResetEmptiesTheFieldsAndKeepsTheDialogOpen) {
    AccountDialog dialog(current, true);
    dialog.show();
    // Reset empties only the three text fields and leaves the save box as it was.
    QTest::mouseClick(button(&dialog, "reset"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // result() is still 0 because nothing has accepted or rejected the dialog. QDialog::Rejected
    // has the same value 0, so it is isVisible that shows the dialog stayed open.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(dialog.userNameEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.passwordEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.callerIdEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.saveAccountBox()->isChecked());
}

// Escape closes the dialog like Close: nothing typed is emptied and nothing is taken.
TEST_F(AccountDialogTest, EscapeClosesWithoutEmptyingTheFields) {
    AccountDialog dialog(current, true);
    dialog.show();
    // The key goes to the user name field and still closes the whole dialog.
    QTest::keyClick(dialog.userNameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.userNameEdit()->text().isEmpty());
    EXPECT_FALSE(dialog.passwordEdit()->text().isEmpty());
}

TEST_F(AccountDialogTest, LoginAndEnterAcceptCloseRejects) {
    struct Case {
        const char* how;
        int result;
    };
    // Each case builds a fresh dialog, so one case's closing cannot affect the next.
    for (const Case c : {Case{"login", QDialog::Accepted}, Case{"enter", QDialog::Accepted},
                         Case{"close", QDialog::Rejected}}) {
        SCOPED_TRACE(c.how);
        AccountDialog dialog(current, false);
        dialog.show();
        // The "enter" case presses Return in the password field, which must accept like Login. The
        // other cases click the button whose object name is the case's string.
        if (std::strcmp(c.how, "enter") == 0)
            QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(button(&dialog, c.how), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST_F(AccountDialogTest, TheLoginIsCutAndAnEmptyCallerIdIsTheUserName) {
    AccountDialog dialog(AccountBlock{}, false);
    // The login strings are cut to 49 characters. For example, 60 'u' and 55 'p' come back as 49
    // of each. The empty caller id then takes the already cut user name.
    dialog.userNameEdit()->setText(QString(60, QLatin1Char('u')));
    dialog.passwordEdit()->setText(QString(55, QLatin1Char('p')));
    AccountBlock typed = dialog.account();
    EXPECT_EQ(std::string(typed.userName), std::string(49, 'u'));
    EXPECT_EQ(std::string(typed.password), std::string(49, 'p'));
    EXPECT_EQ(std::string(typed.callerId), std::string(49, 'u'));

    dialog.userNameEdit()->clear();
    dialog.passwordEdit()->clear();
    // In the reverse case, an empty user name stays empty and a 70-character caller id is cut to
    // 49.
    dialog.callerIdEdit()->setText(QString(70, QLatin1Char('c')));
    typed = dialog.account();  // nothing is checked: an empty login is taken as it is
    EXPECT_EQ(std::string(typed.userName), "");
    EXPECT_EQ(std::string(typed.callerId), std::string(49, 'c'));
}

TEST(AccountStartTest, ASavedAccountIsUsedWithoutAsking) {
    WindowHarness h;
    // The account file is written with the save flag set. loadOrAskAccount then succeeds without
    // opening a dialog, so no modal handler is queued, and both the flag and the user name come
    // from the file.
    saveAccount(h.files, AccountBlock::fromLogin("2002", "99", ""), true);
    ASSERT_TRUE(h.window->loadOrAskAccount());
    EXPECT_TRUE(h.window->saveAccountFlag());
    EXPECT_STREQ(h.window->engine().account().userName, "2002");
}

TEST(AccountStartTest, WithoutAnAccountClosingTheDialogEndsTheStart) {
    WindowHarness h;
    test::onNextModal([](QWidget* modal) {
        // An ASSERT inside the handler returns only from the lambda, but its failure is still
        // recorded against the test.
        ASSERT_TRUE(qobject_cast<AccountDialog*>(modal));
        QTest::mouseClick(button(modal, "close"), Qt::LeftButton);
    });
    // Closing the dialog at start-up makes loadOrAskAccount return false.
    EXPECT_FALSE(h.window->loadOrAskAccount());
}

TEST(AccountStartTest, ALoginWithoutSaveTakesEffectButLeavesAnEmptyFile) {
    WindowHarness h;
    test::onNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<AccountDialog*>(modal);
        ASSERT_TRUE(dialog);
        // With no account file, the save box starts unchecked.
        EXPECT_FALSE(dialog->saveAccountBox()->isChecked());
        dialog->userNameEdit()->setText("3003");
        dialog->passwordEdit()->setText("4321");
        QTest::mouseClick(button(modal, "login"), Qt::LeftButton);
    });
    ASSERT_TRUE(h.window->loadOrAskAccount());
    EXPECT_STREQ(h.window->engine().account().userName, "3003");
    // The caller id was left empty, so the engine's caller id is the user name.
    EXPECT_STREQ(h.window->engine().account().callerId, "3003");
    // The file exists but is empty, since fileText reports an absent file as "<missing>". Logging
    // in without the save flag leaves nothing in it.
    EXPECT_EQ(h.fileText(kAccountFile), "");
}

TEST(AccountStartTest, ALoginWithSaveWritesTheAccountImage) {
    WindowHarness h;
    test::onNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<AccountDialog*>(modal);
        ASSERT_TRUE(dialog);
        dialog->userNameEdit()->setText("3003");
        dialog->saveAccountBox()->setChecked(true);
        // Key_Enter from the keypad, pressed in the caller id field, accepts just as Return does.
        QTest::keyClick(dialog->callerIdEdit(), Qt::Key_Enter);
    });
    ASSERT_TRUE(h.window->loadOrAskAccount());
    AccountBlock saved;
    ASSERT_TRUE(loadAccount(h.files, saved));
    EXPECT_STREQ(saved.userName, "3003");
    EXPECT_STREQ(saved.callerId, "3003");
    // The file is a fixed-size image. Its length is kImageSize however short the stored strings
    // are.
    EXPECT_EQ(h.fileText(kAccountFile).size(), AccountBlock::kImageSize);
}

TEST(AccountPinKeyTest, LoginChangesTheAccountAndRegistersAgainCloseChangesNothing) {
    WindowHarness h;
    h.initialiseOffline();
    test::onNextModal(
        [](QWidget* modal) { QTest::mouseClick(button(modal, "close"), Qt::LeftButton); });
    QTest::mouseClick(h.window->control(handset::kPin), Qt::LeftButton);
    // Close leaves the engine on the account the harness started with.
    EXPECT_STREQ(h.window->engine().account().userName, "1001");

    test::onNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<AccountDialog*>(modal);
        ASSERT_TRUE(dialog);
        // The dialog opens with the account currently in use.
        EXPECT_EQ(dialog->userNameEdit()->text(), "1001");
        dialog->userNameEdit()->setText("5005");
        dialog->saveAccountBox()->setChecked(false);
        QTest::mouseClick(button(modal, "login"), Qt::LeftButton);
    });
    QTest::mouseClick(h.window->control(handset::kPin), Qt::LeftButton);
    EXPECT_STREQ(h.window->engine().account().userName, "5005");
    EXPECT_FALSE(h.window->saveAccountFlag());
    EXPECT_EQ(h.fileText(kAccountFile), "");
    // Logging in with the save box cleared changes the account, clears the window's save flag and
    // empties the account file. It also starts a new registration, which appears on the status
    // line.
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Registering..."));
}

}  // namespace
}  // namespace talvo
