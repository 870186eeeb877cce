// "Audio Setting": lists read afresh at every showing, the saved names selected when offered,
// and what OK and Cancel leave in the device files.
#include "ui/audio_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>

#include "engine/volume_settings.h"
#include "tests/ui/support/fake_media.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/phone_commands.h"

namespace talvo {
namespace {

using test::WindowHarness;

// Checks AudioDialog on its own and as the window opens it at start and from the menu. The dialog
// is built from a device list and a saved choice. At each showing it fills a capture list and a
// playback list, selects the saved names only on an exact match, and reports its current selection
// through choice(). The window tests set the fake media's device lists and the device files in a
// WindowHarness, and queue a handler for the next modal dialog. They then check the files and
// audioDevices() after the dialog closes.
QStringList entries(QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
}

// Buttons are named "c" followed by the number, so id 1 looks up "c1".
QAbstractButton* button(QWidget* dialog, int id) {
    return dialog->findChild<QAbstractButton*>(QStringLiteral("c%1").arg(id));
}

class AudioDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ensureUiApp();
        devices.capture = {"Built-in Microphone", "USB Audio", "Headset"};
        devices.playback = {"Speakers", "USB Audio"};
    }
    // The dialog is built from this member. Changing it between showings changes what the next
    // showing lists.
    test::FakeMedia::Devices devices;
};

TEST_F(AudioDialogTest, SelectsTheSavedNamesExactlyElseTheFirstEntry) {
    struct Case {
        AudioDeviceChoice saved;
        const char* capture;
        const char* playback;
    };
    // In each case the saved input name is tried against the capture list and the saved output
    // name against the playback list. An empty name matches nothing and falls back to the first
    // entry.
    const Case cases[] = {
        {{"USB Audio", "USB Audio"}, "USB Audio", "USB Audio"},
        {{"Headset", "Speakers"}, "Headset", "Speakers"},
        {{"USB", "usb audio"}, "Built-in Microphone", "Speakers"},  // no partial or case match
        {{"", ""}, "Built-in Microphone", "Speakers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.input);
        AudioDialog dialog(devices, c.saved);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Audio Setting");
        EXPECT_EQ(dialog.captureList()->currentText(), c.capture);
        EXPECT_EQ(dialog.playbackList()->currentText(), c.playback);
        // choice() reports what is selected, not what was saved. After a miss it therefore gives
        // the first entries.
        EXPECT_EQ(dialog.choice().input, c.capture);
        EXPECT_EQ(dialog.choice().output, c.playback);
    }
}

TEST_F(AudioDialogTest, ListsAreReadAgainAtEveryShowing) {
    AudioDialog dialog(devices, {"USB Audio", "Speakers"});
    dialog.show();
    EXPECT_EQ(entries(dialog.captureList()),
              (QStringList{"Built-in Microphone", "USB Audio", "Headset"}));
    dialog.hide();
    devices.capture = {"Headset", "USB Audio"};
    devices.playback = {"HDMI"};
    // On this showing the saved capture name sits at index 1 of the new list and is selected again
    // there. The saved playback name is no longer offered.
    dialog.show();
    EXPECT_EQ(entries(dialog.captureList()), (QStringList{"Headset", "USB Audio"}));
    EXPECT_EQ(dialog.captureList()->currentText(), "USB Audio");
    EXPECT_EQ(entries(dialog.playbackList()), QStringList{"HDMI"});
}

TEST_F(AudioDialogTest, OkAcceptsCancelAndTheCornerButtonReject) {
    // c1 accepts, while c2 and c1083 both reject.
    for (int id : {1, 2, 1083}) {
        SCOPED_TRACE(id);
        AudioDialog dialog(devices, {});
        dialog.show();
        QTest::mouseClick(button(&dialog, id), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), id == 1 ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST(AudioStartTest, TheDialogOpensAtStartOnlyWhenANameIsMissing) {
    WindowHarness h(false);
    // Only the output file is written, with its 8 bytes. The input name is missing, so the dialog
    // opens, and the playback list selects the saved name even though another entry comes first.
    h.files.replaceWhole(kAudioOutputFile, "Speakers", 8);
    h.media.devices.capture = {"Mic A", "Mic B"};
    h.media.devices.playback = {"default", "Speakers"};
    test::onNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<AudioDialog*>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->playbackList()->currentText(), "Speakers");
        dialog->captureList()->setCurrentIndex(1);
        QTest::mouseClick(button(modal, 1), Qt::LeftButton);
    });
    h.window->ensureAudioDevices();
    // The files hold the bare names, with no line end.
    EXPECT_EQ(h.fileText(kAudioInputFile), "Mic B");
    EXPECT_EQ(h.fileText(kAudioOutputFile), "Speakers");
    EXPECT_EQ(h.window->audioDevices().input, "Mic B");

    // Both names known now: no dialog (a modal one would never close here).
    h.window->ensureAudioDevices();
}

TEST(AudioStartTest, CancelAtStartLeavesTheNamesEmpty) {
    WindowHarness h(false);
    // Cancel writes nothing, so the input file stays absent and the window keeps an empty input
    // name.
    test::onNextModal([](QWidget* modal) { QTest::mouseClick(button(modal, 2), Qt::LeftButton); });
    h.window->ensureAudioDevices();
    EXPECT_EQ(h.fileText(kAudioInputFile), "<missing>");
    EXPECT_TRUE(h.window->audioDevices().input.empty());
}

TEST(AudioMenuTest, TheMenuEntrySavesANewChoice) {
    WindowHarness h;
    h.initialiseOffline();
    h.media.devices.capture = {"default", "Headset"};
    test::onNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<AudioDialog*>(modal);
        ASSERT_TRUE(dialog);
        // With no saved names, the dialog selects the first capture entry.
        EXPECT_EQ(dialog->captureList()->currentText(), "default");
        dialog->captureList()->setCurrentIndex(1);
        QTest::mouseClick(button(modal, 1), Qt::LeftButton);
    });
    h.window->runCommand(command::kAudioSetting, false);
    EXPECT_EQ(h.fileText(kAudioInputFile), "Headset");
    // OK writes both files, and the output file takes the playback entry that stayed selected.
    EXPECT_EQ(h.fileText(kAudioOutputFile), "default");
}

}  // namespace
}  // namespace talvo
