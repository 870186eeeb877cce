#pragma once

#include <string_view>

#include "services/topup_view.h"

namespace talvo {

// The engine's only way to the screen. The phone window implements it, and so does the
// console front end. Calls arrive on the engine's threads with the engine lock held: an
// implementation must not call back into the engine from inside them, and a window
// implementation hands them over to its user-interface thread. The top-up calls (TopUpView)
// come from the top-up receiving thread without the engine lock.
class PhoneScreen : public TopUpView {
  public:
    virtual ~PhoneScreen() = default;

    virtual void showStatus(std::string_view text) = 0;
    virtual void showBalance(std::string_view text) = 0;
    virtual void showDuration(std::string_view text) = 0;
    virtual void showBanner(std::string_view text) = 0;
    virtual void showRate(std::string_view text) { (void)text; }
    virtual void showTalkTime(std::string_view text) { (void)text; }

    // An incoming call is offered: the caller text of the incoming-call caption.
    virtual void offerIncomingCall(std::string_view caller) { (void)caller; }
    virtual void closeIncomingCall() {}
    // An offered call ended unanswered without this phone refusing it (the caller gave up):
    // `caller` is the phone-book name or the number, as the offer showed it.
    virtual void showMissedCall(std::string_view caller) { (void)caller; }
    virtual void setLastNumber(std::string_view number) { (void)number; }
    // A message box: `text` in a box titled `caption`; the call goes on while it is shown.
    virtual void showMessage(std::string_view text, std::string_view caption) {
        (void)text;
        (void)caption;
    }
    // The outcome of an SMS: its result, or its failure after the last try. May also come
    // from an SMS sender thread, without the engine lock.
    virtual void showSmsOutcome(std::string_view text) { showMessage(text, "SMS"); }
    // The SMS log gained a record (an open SMS log window reloads).
    virtual void smsLogChanged() {}
};

}  // namespace talvo
