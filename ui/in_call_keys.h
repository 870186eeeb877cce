#pragma once

#include <QObject>
#include <vector>

class QWidget;

namespace talvo {

class SkinnedButton;

// The keys a call in progress needs on the handset itself: HOLD (RESUME while held),
// TRANSFER, ADD CALL (conference; DROP while a conference is up, to let one party go) and
// MUTE (UNMUTE, lit, while the microphone is muted). While a call is dialled, ringing or up
// they take the row of the shortcut keys (PIN, PHONE BOOK, CALL LOG), which come back when
// it ends.
class InCallKeys : public QObject {
    Q_OBJECT

  public:
    // `shortcuts`: the keys whose row these take.
    InCallKeys(QWidget* window, qreal scale, std::vector<QWidget*> shortcuts);

    // What the call is now: whether there is one, whether it is connected, whether held,
    // whether a conference of two calls is up, and whether the microphone is muted.
    void update(bool inCall, bool connected, bool held, bool conference = false,
                bool muted = false);
    bool shown() const;

    SkinnedButton* holdKey() const { return hold_; }
    SkinnedButton* transferKey() const { return transfer_; }
    SkinnedButton* conferenceKey() const { return conference_; }
    SkinnedButton* muteKey() const { return mute_; }
    // The four keys, left to right (the order Tab takes them in).
    std::vector<SkinnedButton*> keys() const { return {hold_, transfer_, conference_, mute_}; }

  signals:
    void holdPressed();
    void transferPressed();
    void conferencePressed();
    void mutePressed();

  private:
    // The face, caption, name and tip of `key` for one of its two states.
    struct Face {
        const char* images;
        const char* caption;
        const char* tip;
    };
    static void show(SkinnedButton* key, const Face& face);

    std::vector<QWidget*> shortcuts_;
    SkinnedButton* hold_;
    SkinnedButton* transfer_;
    SkinnedButton* conference_;
    SkinnedButton* mute_;
    bool held_ = false;
    bool bridged_ = false;
    bool muted_ = false;
};

}  // namespace talvo
