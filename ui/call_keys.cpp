#include "ui/call_keys.h"

#include <QComboBox>
#include <QLineEdit>

#include "engine/dial_string.h"
#include "engine/phone_engine.h"
#include "media/sound_resources.h"
#include "ui/message_box.h"

namespace talvo {

CallKeys::CallKeys(PhoneEngine& engine, QComboBox& dialBox, DialedNumbers& dialed,
                   KeyTonePlayer& tones, DtmfSink* dtmf, QObject* parent)
    : QObject(parent),
      engine_(engine),
      dialBox_(dialBox),
      dialed_(dialed),
      tones_(tones),
      dtmf_(dtmf) {}

void CallKeys::loadRecentNumbers() {
    dialed_.load();
    QString shown = dialBox_.currentText();
    dialBox_.clear();
    for (const std::string& number : dialed_.listed())
        dialBox_.addItem(QString::fromLocal8Bit(number));
    dialBox_.setEditText(shown);
}

void CallKeys::pressKey(const KeypadKey& key) {
    QString text = dialBox_.currentText() + QLatin1String(key.text);
    dialBox_.setEditText(text);
    if (engine_.snapshot().mediaActive) {
        if (dtmf_)
            dtmf_->queueDtmf(key.event);
        else
            engine_.queueDtmf(key.event);
    }
    tones_.play(key.tone);
    if (QLineEdit* edit = dialBox_.lineEdit())
        edit->setCursorPosition(static_cast<int>(text.size()));
}

void CallKeys::call() {
    CallState state = engine_.snapshot().callState;
    // A call in progress ends; without one (registered or not yet) the number is dialled, and
    // the engine says when it cannot be.
    if (state != CallState::Idle && state != CallState::Incoming && state != CallState::None) {
        callEnd();
        return;
    }
    if (state == CallState::Incoming) {
        engine_.answer();
        return;
    }
    QString text = dialBox_.currentText();
    if (text.isEmpty()) return;
    // The number as people write it ("(60) 0", "+46 70-123 45 67") is dialled as the switch
    // needs it; one with letters is refused with the reason.
    DialString dial = toDialString(text.toLocal8Bit().toStdString());
    if (!dial.refusal.empty()) {
        MessageBoxes::show(dialBox_.window(), QString::fromLocal8Bit(dial.refusal),
                           QString::fromLatin1(kDialStringCaption), MessageIcon::Stop, false);
        return;
    }
    if (dial.number.empty()) return;
    const std::string& number = dial.number;
    if (state == CallState::None) {
        // Not registered yet: nothing is dialled, and the engine says so.
        engine_.dial(number);
        return;
    }
    tones_.play(kCallSound);
    QString dialled = QString::fromLocal8Bit(number);
    if (dialed_.record(number)) dialBox_.addItem(dialled);
    dialBox_.setEditText(dialled);
    engine_.dial(number);
}

void CallKeys::callEnd() {
    if (!engine_.inCall()) return;
    tones_.play(kEndSound);
    engine_.hangUp();
}

}  // namespace talvo
