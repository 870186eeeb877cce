/*
 * Lays out the two device lists with their captions and the OK and CANCEL keys over a stretched
 * skin image. The catalogue is held by reference, so it must outlive the dialog. The lists are
 * refilled from the catalogue on each showing, so they reflect devices that appeared or vanished
 * since construction. choice() reads both lists' current texts back through the local 8-bit
 * encoding.
 */
#include "ui/audio_dialog.h"

#include <QComboBox>
#include <QLabel>

#include "ui/skin_images.h"
#include "ui/skin_title_bar.h"
#include "ui/skinned_button.h"

namespace talvo {
namespace {

constexpr int kCaptureListId = 1004;
constexpr int kPlaybackListId = 1003;
constexpr int kCloseId = 1083;

QComboBox* addList(QWidget* parent, int id, const QString& label, int y) {
    auto* caption = new QLabel(label, parent);
    caption->setGeometry(32, y, 110, 32);
    auto* list = new QComboBox(parent);
    // The object name is "c" plus the id, so the capture list is c1004 and the playback list
    // c1003.
    list->setObjectName(QStringLiteral("c%1").arg(id));
    list->setGeometry(146, y, 262, 32);
    caption->setBuddy(list);
    return list;
}

void fill(QComboBox* list, const std::vector<std::string>& names, const std::string& saved) {
    list->clear();
    for (const std::string& name : names) list->addItem(QString::fromLocal8Bit(name));
    int match = list->findText(QString::fromLocal8Bit(saved), Qt::MatchExactly);
    // A saved name the list does not offer falls back to the first entry, index 0.
    list->setCurrentIndex(match >= 0 ? match : 0);
}

}  // namespace

AudioDialog::AudioDialog(const AudioDeviceCatalogue& devices, AudioDeviceChoice saved,
                         QWidget* parent)
    : SkinDialog(QStringLiteral("1159"), Fill::Stretch, parent),
      devices_(devices),
      saved_(std::move(saved)) {
    setWindowTitle(QStringLiteral("Audio Setting"));
    // The fixed size comes from the same image name the base was given, so the dialog matches that
    // image's size.
    setFixedSize(SkinImages::size(QStringLiteral("1159")));
    capture_ = addList(this, kCaptureListId, QStringLiteral("Microphone:"), 82);
    playback_ = addList(this, kPlaybackListId, QStringLiteral("Speaker:"), 140);

    auto* cancel =
        addButton(2, QStringLiteral("CANCEL"), QStringLiteral("1163"), QStringLiteral("1165"),
                  QStringLiteral("1164"), 62, 226, QColor(43, 48, 56));
    auto* ok = addButton(1, QStringLiteral("OK"), QStringLiteral("1160"), QStringLiteral("1162"),
                         QStringLiteral("1161"), 226, 226);
    // The background draws the band of the title bar; the bar itself carries the close button.
    SkinTitleBar::attach(*this, {kCloseId, false, false});
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Enter takes the choice, Escape (like Cancel) leaves the saved devices as they were.
    setDefaultButton(ok);
}

void AudioDialog::showEvent(QShowEvent* event) {
    // The lists are filled before the base showEvent, so they are complete by the time the dialog
    // appears.
    fill(capture_, devices_.captureDevices(), saved_.input);
    fill(playback_, devices_.playbackDevices(), saved_.output);
    SkinDialog::showEvent(event);
}

AudioDeviceChoice AudioDialog::choice() const {
    return {capture_->currentText().toLocal8Bit().toStdString(),
            playback_->currentText().toLocal8Bit().toStdString()};
}

}  // namespace talvo
