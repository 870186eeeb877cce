/*
 * Builds the four skinned in-call keys, hidden, in the handset's in-call row, and turns their
 * clicks into the class's signals. update() is the one place their state changes. It swaps them
 * with the shortcut keys and enables them by connection. It re-faces hold, conference and mute
 * only when the cached flag (held_, bridged_, muted_) differs from the new state. show() sets
 * images, caption, tooltip, accessible name and description together, so a face change keeps what
 * screen readers say in step with what is drawn.
 */
#include "ui/in_call_keys.h"

#include "ui/handset_layout.h"
#include "ui/skinned_button.h"

namespace talvo {
namespace {

// Control identifiers of the in-call keys (no resource of their own).
constexpr int kHoldId = 1290;
constexpr int kTransferId = 1291;
constexpr int kConferenceId = 1292;
constexpr int kMuteId = 1293;

constexpr const char* kHoldTip = "Put the call on hold";
constexpr const char* kResumeTip = "Take the call back from hold";
constexpr const char* kTransferTip = "Transfer the call to another number";
constexpr const char* kTransferInConferenceTip =
    "A transfer hands over a call of two: drop a party from the conference first";
constexpr const char* kConferenceTip = "Conference: add another number to the call";
constexpr const char* kDropTip = "Drop one party from the conference";
constexpr const char* kMuteTip = "Mute: the other side no longer hears your microphone";
constexpr const char* kUnmuteTip = "Muted: the other side hears silence. Click to unmute";

// Each key is placed at its slot of the in-call row, scaled by the window's scale, so index 0 to 3
// gives the left-to-right order; it stays hidden until update() reports a call.
SkinnedButton* makeKey(QWidget* window, qreal scale, int id, int index) {
    auto* key = new SkinnedButton(id, QString(), window);
    key->setScale(scale);
    key->move(handset::scaled(handset::inCallKeyRect(index), scale).topLeft());
    // Reached with Tab like every key of the handset; a click leaves the focus where it is.
    key->setFocusPolicy(Qt::TabFocus);
    key->hide();
    return key;
}

}  // namespace

// The face's images string is a base name, and the three state images are that base plus a suffix:
// "hold" gives hold-normal, hold-pressed and hold-highlighted.
void InCallKeys::show(SkinnedButton* key, const Face& face) {
    QString images = QString::fromLatin1(face.images);
    key->setImages(images + QStringLiteral("-normal"), images + QStringLiteral("-pressed"),
                   images + QStringLiteral("-highlighted"));
    key->setText(QString::fromLatin1(face.caption));
    key->setAccessibleName(key->text());
    key->setToolTip(QString::fromLatin1(face.tip));
    key->setAccessibleDescription(key->toolTip());
}

InCallKeys::InCallKeys(QWidget* window, qreal scale, std::vector<QWidget*> shortcuts)
    : QObject(window), shortcuts_(std::move(shortcuts)) {
    hold_ = makeKey(window, scale, kHoldId, 0);
    transfer_ = makeKey(window, scale, kTransferId, 1);
    conference_ = makeKey(window, scale, kConferenceId, 2);
    mute_ = makeKey(window, scale, kMuteId, 3);
    // These starting faces match the false values the cached flags start with, so update()'s
    // comparisons against held_, bridged_ and muted_ are right from the first call on.
    show(hold_, {"hold", "Hold", kHoldTip});
    show(transfer_, {"transfer", "Transfer", kTransferTip});
    show(conference_, {"conference", "Conference", kConferenceTip});
    show(mute_, {"mute", "Mute", kMuteTip});
    // A switch for screen readers too: they say whether it is on.
    mute_->setCheckable(true);
    connect(hold_, &QAbstractButton::clicked, this, &InCallKeys::holdPressed);
    connect(transfer_, &QAbstractButton::clicked, this, &InCallKeys::transferPressed);
    connect(conference_, &QAbstractButton::clicked, this, &InCallKeys::conferencePressed);
    connect(mute_, &QAbstractButton::clicked, this, &InCallKeys::mutePressed);
}

void InCallKeys::update(bool inCall, bool connected, bool held, bool conference, bool muted) {
    // Shortcut keys and in-call keys share one row, so one group is visible at a time: the
    // shortcuts while there is no call, the four keys while there is one.
    for (QWidget* shortcut : shortcuts_) shortcut->setVisible(!inCall);
    for (SkinnedButton* key : keys()) {
        key->setVisible(inCall);
        // Every key stays disabled until the call is connected; the transfer line below only
        // narrows that further.
        key->setEnabled(connected);
    }
    // A transfer hands over a call of two.
    transfer_->setEnabled(connected && !conference);
    // Faces are rebuilt only when the state changes, so repeated updates with the same conference
    // flag leave images and tips alone.
    if (conference != bridged_) {
        bridged_ = conference;
        show(conference_, conference ? Face{"drop", "Drop", kDropTip}
                                     : Face{"conference", "Conference", kConferenceTip});
        // In a conference only the tip and description of transfer change; its face and caption
        // stay the same.
        transfer_->setToolTip(
            QString::fromLatin1(conference ? kTransferInConferenceTip : kTransferTip));
        transfer_->setAccessibleDescription(transfer_->toolTip());
    }
    if (held != held_) {
        held_ = held;
        show(hold_, held ? Face{"resume", "UnHold", kResumeTip} : Face{"hold", "Hold", kHoldTip});
    }
    // setChecked runs on every update, outside the change test below, so the checked state follows
    // muted even when the face is already right, for instance after a click toggled the checkable
    // key by itself.
    mute_->setChecked(muted);
    if (muted != muted_) {
        muted_ = muted;
        show(mute_, muted ? Face{"unmute", "Unmute", kUnmuteTip} : Face{"mute", "Mute", kMuteTip});
    }
}

// The hold key's visibility stands for all four, since update() shows and hides them together.
bool InCallKeys::shown() const {
    return hold_->isVisible();
}

}  // namespace talvo
