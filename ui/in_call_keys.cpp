#include "ui/in_call_keys.h"

#include "ui/skinned_button.h"

namespace talvo {
namespace {

// Control identifiers of the in-call keys (no resource of their own).
constexpr int kHoldId = 1290;
constexpr int kTransferId = 1291;
constexpr int kConferenceId = 1292;

// The three faces of a key drawn as "NAME-normal", "NAME-pressed" and "NAME-highlighted".
void setFaces(SkinnedButton* key, const QString& name) {
    key->setImages(name + QStringLiteral("-normal"), name + QStringLiteral("-pressed"),
                   name + QStringLiteral("-highlighted"));
}

SkinnedButton* makeKey(QWidget* window, qreal scale, int id, const QString& caption,
                       const QString& images, QWidget* place, const QString& tip) {
    auto* key = new SkinnedButton(id, caption, window);
    key->setScale(scale);
    setFaces(key, images);
    key->move(place->pos());
    key->setFocusPolicy(Qt::NoFocus);
    key->setToolTip(tip);
    key->hide();
    return key;
}

}  // namespace

InCallKeys::InCallKeys(QWidget* window, qreal scale, std::vector<QWidget*> shortcuts)
    : QObject(window), shortcuts_(std::move(shortcuts)) {
    hold_ = makeKey(window, scale, kHoldId, QStringLiteral("Hold"), QStringLiteral("hold"),
                    shortcuts_.at(0), QStringLiteral("Put the call on hold"));
    transfer_ =
        makeKey(window, scale, kTransferId, QStringLiteral("Transfer"), QStringLiteral("transfer"),
                shortcuts_.at(1), QStringLiteral("Transfer the call to another number"));
    conference_ = makeKey(window, scale, kConferenceId, QStringLiteral("Conference"),
                          QStringLiteral("conference"), shortcuts_.at(2),
                          QStringLiteral("Conference: add another number to the call"));
    connect(hold_, &QAbstractButton::clicked, this, &InCallKeys::holdPressed);
    connect(transfer_, &QAbstractButton::clicked, this, &InCallKeys::transferPressed);
    connect(conference_, &QAbstractButton::clicked, this, &InCallKeys::conferencePressed);
}

void InCallKeys::update(bool inCall, bool connected, bool held, bool conference) {
    for (QWidget* shortcut : shortcuts_) shortcut->setVisible(!inCall);
    for (SkinnedButton* key : {hold_, transfer_, conference_}) {
        key->setVisible(inCall);
        key->setEnabled(connected);
    }
    // A transfer hands over a call of two.
    transfer_->setEnabled(connected && !conference);
    if (conference != bridged_) {
        bridged_ = conference;
        setFaces(conference_, conference ? QStringLiteral("drop") : QStringLiteral("conference"));
        conference_->setText(conference ? QStringLiteral("Drop") : QStringLiteral("Conference"));
        conference_->setAccessibleName(conference_->text());
        conference_->setToolTip(conference
                                    ? QStringLiteral("Drop one party from the conference")
                                    : QStringLiteral("Conference: add another number to the call"));
        transfer_->setToolTip(conference
                                  ? QStringLiteral("A transfer hands over a call of two: drop a "
                                                   "party from the conference first")
                                  : QStringLiteral("Transfer the call to another number"));
    }
    if (held != held_) {
        held_ = held;
        setFaces(hold_, held ? QStringLiteral("resume") : QStringLiteral("hold"));
        hold_->setText(held ? QStringLiteral("UnHold") : QStringLiteral("Hold"));
        hold_->setAccessibleName(hold_->text());
        hold_->setToolTip(held ? QStringLiteral("Take the call back from hold")
                               : QStringLiteral("Put the call on hold"));
    }
}

bool InCallKeys::shown() const {
    return hold_->isVisible();
}

}  // namespace talvo
