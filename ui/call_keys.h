#pragma once

#include <QObject>

#include "engine/dialed_numbers.h"
#include "engine/dtmf_sink.h"
#include "media/key_tone_player.h"
#include "ui/keypad_keys.h"

class QComboBox;

namespace talvo {

class PhoneEngine;

// The handset's call keys over the dial box: keypad digits, CALL and CALL END, and the
// recently dialed numbers the dial box offers.
class CallKeys : public QObject {
    Q_OBJECT

  public:
    // Without `dtmf`, digits go to the engine's media path.
    CallKeys(PhoneEngine& engine, QComboBox& dialBox, DialedNumbers& dialed, KeyTonePlayer& tones,
             DtmfSink* dtmf, QObject* parent = nullptr);

    // Fills the dial box's list with the saved numbers.
    void loadRecentNumbers();
    // A keypad key: extends the dial string; during a call's media also sends the digit.
    void pressKey(const KeypadKey& key);
    // CALL: answers a waiting call, dials the dial string when idle, otherwise ends the call.
    void call();
    // CALL END: ends whatever call there is.
    void callEnd();

  private:
    PhoneEngine& engine_;
    QComboBox& dialBox_;
    DialedNumbers& dialed_;
    KeyTonePlayer& tones_;
    DtmfSink* dtmf_;
};

}  // namespace talvo
