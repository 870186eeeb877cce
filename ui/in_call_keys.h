#pragma once

#include <QObject>
#include <vector>

class QWidget;

namespace talvo {

class SkinnedButton;

// The keys a call in progress needs on the handset itself: HOLD (RESUME while held),
// TRANSFER and ADD CALL (conference; DROP while a conference is up, to let one party go).
// While a call is dialled, ringing or up they take the places of the shortcut keys (PIN,
// PHONE BOOK, CALL LOG), which come back when it ends.
class InCallKeys : public QObject {
    Q_OBJECT

  public:
    // `shortcuts`: the three keys whose places these take, left to right.
    InCallKeys(QWidget* window, qreal scale, std::vector<QWidget*> shortcuts);

    // What the call is now: whether there is one, whether it is connected, whether held, and
    // whether a conference of two calls is up.
    void update(bool inCall, bool connected, bool held, bool conference = false);
    bool shown() const;

    SkinnedButton* holdKey() const { return hold_; }
    SkinnedButton* transferKey() const { return transfer_; }
    SkinnedButton* conferenceKey() const { return conference_; }

  signals:
    void holdPressed();
    void transferPressed();
    void conferencePressed();

  private:
    std::vector<QWidget*> shortcuts_;
    SkinnedButton* hold_;
    SkinnedButton* transfer_;
    SkinnedButton* conference_;
    bool held_ = false;
    bool bridged_ = false;
};

}  // namespace talvo
