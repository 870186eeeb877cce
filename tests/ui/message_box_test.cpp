// The phone's own boxes as they show on the screen (no recorder): results of one caption
// gather in one box, and a question is answered No unless Yes is chosen.
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "tests/ui/support/ui_app.h"

namespace talvo {
namespace {

std::vector<QMessageBox*> shownBoxes(const QString& caption) {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            if (box->isVisible() && box->windowTitle() == caption) boxes.push_back(box);
    return boxes;
}

TEST(MessageBoxesTest, ResultsOfOneCaptionGatherInOneBox) {
    test::ensureUiApp();
    MessageBoxes::setRecorder({});
    MessageBoxes::showCollected(nullptr, "SMS Sent to 0171", "SMS Result");
    MessageBoxes::showCollected(nullptr, "SMS Sent to 0172", "SMS Result");
    test::settle();
    std::vector<QMessageBox*> boxes = shownBoxes("SMS Result");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), "SMS Sent to 0171\nSMS Sent to 0172");
    boxes[0]->close();
    test::settle();

    // Once that box is closed, the next result opens a box of its own.
    MessageBoxes::showCollected(nullptr, "SMS Sent to 0173", "SMS Result");
    test::settle();
    boxes = shownBoxes("SMS Result");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), "SMS Sent to 0173");
    boxes[0]->close();
}

TEST(MessageBoxesTest, AQuestionIsNoOnEnterAndEscapeAndYesOnlyWhenChosen) {
    test::ensureUiApp();
    MessageBoxes::setRecorder({});
    struct Case {
        Qt::Key key;  // Qt::Key_unknown: the Yes button is clicked
        bool yes;
    };
    for (Case c :
         {Case{Qt::Key_Return, false}, Case{Qt::Key_Escape, false}, Case{Qt::Key_unknown, true}}) {
        SCOPED_TRACE(c.key);
        test::onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            if (c.key == Qt::Key_unknown)
                box->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(box, c.key);
        });
        EXPECT_EQ(MessageBoxes::ask(nullptr, "Delete Anna from the phone book?", "Delete Entry"),
                  c.yes);
    }
}

}  // namespace
}  // namespace talvo
