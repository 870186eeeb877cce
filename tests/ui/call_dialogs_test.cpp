// The transfer and conference dialogs and what the handset does with their numbers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <mutex>

#include "engine/phone_engine.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/conference_dialog.h"
#include "ui/handset_layout.h"
#include "ui/transfer_dialog.h"

namespace talvo {
namespace {

using test::WindowHarness;

// Checks the transfer and conference dialogs on their own and as the handset window opens them.
// TransferDialog refuses an empty number with a message box and otherwise accepts. The window then
// puts the number in the dial box and gives it to the engine as the transfer target. When no call
// is connected, a conference number is refused on the status line. One of the conference buttons
// opens the phone book beside the handset through the window's modeless-window factory.
QAbstractButton* button(QWidget* dialog, int id) {
    return dialog->findChild<QAbstractButton*>(QStringLiteral("c%1").arg(id));
}

TEST(TransferDialogTest, AnEmptyNumberIsRefusedAndTheDialogStays) {
    // The harness is built even for a standalone dialog so that h.messages collects the message
    // box.
    WindowHarness h;
    TransferDialog dialog;
    dialog.show();
    QTest::mouseClick(button(&dialog, 1), Qt::LeftButton);
    ASSERT_EQ(h.messages.size(), 1u);
    // The expected message is one pair of strings: the first is "Invalid Number" and the second is
    // "Empty Number".
    EXPECT_EQ(h.messages[0], std::make_pair(QString("Invalid Number"), QString("Empty Number")));
    EXPECT_TRUE(dialog.isVisible());

    dialog.numberEdit()->setText("1003");
    QTest::mouseClick(button(&dialog, 1), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.number(), "1003");
}

TEST(TransferDialogTest, TheNumberGoesToTheDialBoxAndTheEngine) {
    WindowHarness h;
    h.initialiseOffline();
    test::onNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TransferDialog*>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Call Transfer");
        dialog->numberEdit()->setText("1004");
        // Return in the number field accepts just as c1 does.
        QTest::keyClick(dialog->numberEdit(), Qt::Key_Return);
    });
    h.window->openTransfer();
    EXPECT_EQ(h.window->dialBox().currentText(), "1004");
    EXPECT_EQ(h.window->engine().snapshot().transferTarget, "1004");
}

TEST(TransferDialogTest, CancelSendsNothing) {
    WindowHarness h;
    h.initialiseOffline();
    test::onNextModal([](QWidget* modal) {
        static_cast<TransferDialog*>(modal)->numberEdit()->setText("1004");
        QTest::mouseClick(button(modal, 2), Qt::LeftButton);
    });
    h.window->openTransfer();
    // Cancel leaves both the dial box and the engine's transfer target empty, although a number
    // was typed.
    EXPECT_EQ(h.window->dialBox().currentText(), "");
    EXPECT_EQ(h.window->engine().snapshot().transferTarget, "");
}

TEST(ConferenceDialogTest, AddCallWithoutACallIsRefusedOnTheStatusLine) {
    WindowHarness h;
    h.initialiseOffline();
    test::onNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<ConferenceDialog*>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Add Number to Conference");
        dialog->setNumber("1005");
        QTest::mouseClick(button(modal, 1), Qt::LeftButton);
    });
    h.window->openConference();
    // There is no connected call to add the number to: refused on the status line.
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Dialer Busy...Please try later"));
}

TEST(ConferenceDialogTest, PickingFromThePhoneBookOpensItLeftOfTheHandset) {
    WindowHarness h;
    h.initialiseOffline();
    // The handset is moved right so that the phone book has room on its left.
    h.window->move(500, 80);
    int opened = 0;
    // The factory counts its calls and returns a plain 240 by 300 widget in place of the phone
    // book.
    h.window->modelessWindows().setFactory(ModelessKind::PhoneBook, [&opened] {
        ++opened;
        auto* book = new QWidget;
        book->resize(240, 300);
        return book;
    });
    test::onNextModal([](QWidget* modal) {
        // c1077 opens the phone book, and c2 then cancels the dialog. The window stays in
        // contact-picking mode regardless.
        QTest::mouseClick(button(modal, 1077), Qt::LeftButton);
        QTest::mouseClick(button(modal, 2), Qt::LeftButton);
    });
    h.window->openConference();
    EXPECT_TRUE(h.window->pickingContact());
    EXPECT_EQ(opened, 1);
    QWidget* book = h.window->modelessWindows().current(ModelessKind::PhoneBook);
    ASSERT_TRUE(book);
    // frameGeometry().right() is the last pixel inside the frame. right()+1 equal to the handset's
    // left therefore means the book ends exactly where the handset begins, and its top sits 10
    // pixels lower.
    EXPECT_EQ(book->frameGeometry().right() + 1, h.window->frameGeometry().left());
    EXPECT_EQ(book->frameGeometry().top(), h.window->frameGeometry().top() + 10);
}

}  // namespace
}  // namespace talvo
