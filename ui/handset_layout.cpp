/*
 * Holds the fixed geometry of the skinned handset: where each key, display text, slider and mark
 * sits in unscaled pixels, with the tool tips and screen-reader names tied to key identifiers.
 * Lookups by identifier scan keys() in order, so the first entry with an identifier wins. fitScale
 * picks one scale for the whole window, and scaled applies it to any place, rounding each value on
 * its own.
 */
#include "ui/handset_layout.h"

#include <algorithm>
#include <cmath>

namespace talvo::handset {
namespace {

// Must match the drawing of background 137 (resources/skin/make_skin.py).
constexpr int kLeft = 18;
constexpr int kKeypadTop = 340;
constexpr int kKeyWidth = 72;
constexpr int kKeyHeight = 44;
constexpr int kKeyStepX = 82;
constexpr int kKeyStepY = 52;
constexpr int kLabelX = 32;
constexpr int kValueX = 112;
constexpr int kSliderY = 552;

}  // namespace

const std::vector<KeyPlace>& keys() {
    // Built once on the first call; toolTip and accessibleName search it in this order.
    static const std::vector<KeyPlace> places = {
        {kMinimize, "MINIMIZE", 162, 220, 221, 24, 12, "Minimize", "Minimize"},
        {kPower, "POWER", 169, 170, 171, 220, 12, "Exit TALVO PHONE", "Exit"},
        {kPin, "PIN", 1269, 1271, 1270, kLeft, 238, "Account: user name, PIN and caller ID",
         "Account"},
        {kPhoneBook, "PHONE BOOK", 1272, 1274, 1273, 100, 238, "Phone book", "Phone book"},
        {kCallLog, "CALL LOG", 1275, 1277, 1276, 182, 238,
         "Call log: dialed, received and missed calls", "Call log"},
        {kCall, "CALL", 138, 139, 140, kLeft, 286,
         "Call the number, or answer a ringing call (Enter)", "Call"},
        {kMenu, "MENU", 1278, 1280, 1279, 110, 286, "Menu: audio setting, SMS, top-up, about, exit",
         "Menu"},
        {kCallEnd, "CALL END", 150, 151, 152, 170, 286, "End the call", "End call"},
        {kSpeakerKey, "SPK", 1111, 1142, 1141, kLeft, kSliderY, "Speaker volume", "Speaker"},
        {kMicKey, "MIC", 1112, 1145, 1144, 142, kSliderY, "Microphone volume", "Microphone"},
    };
    return places;
}

// The display's rows: status, who is on the line, balance, duration (rate and talk time
// share the duration's place, hidden).
const std::vector<TextPlace>& texts() {
    // Rate, talk time and their labels share the duration line's place and start with shown false.
    static const std::vector<TextPlace> places = {
        {kStatus, "Initializing......", QRect(kLabelX, 91, 208, 19), true, 14, true},
        {kParty, "", QRect(kLabelX, 110, 208, 17), true, 12, true},
        {1265, "Balance:", QRect(kLabelX, 128, 80, 17), true, 12, false},
        {kBalance, "--- $", QRect(kValueX, 128, 128, 17), true, 13, true},
        {1266, "Duration:", QRect(kLabelX, 146, 80, 17), true, 12, false},
        {kDuration, "00:00", QRect(kValueX, 146, 128, 17), true, 13, true},
        {1267, "Rate:", QRect(kLabelX, 146, 80, 17), false, 12, false},
        {kRate, "0.0", QRect(kValueX, 146, 128, 17), false, 13, true},
        {1268, "Max. TalkTime:", QRect(kLabelX, 146, 80, 17), false, 12, false},
        {kTalkTime, "00:00", QRect(kValueX, 146, 128, 17), false, 13, true},
    };
    return places;
}

QRect keypadKeyRect(int index) {
    // Three keys per row, left to right: index 4 is column 1 of row 1, at (18 + 82, 340 + 52) =
    // (100, 392), 72 by 44.
    return QRect(kLeft + (index % 3) * kKeyStepX, kKeypadTop + (index / 3) * kKeyStepY, kKeyWidth,
                 kKeyHeight);
}

QRect dialBoxRect() {
    return QRect(30, 178, 212, 40);
}

QRect bannerRect() {
    return QRect(30, 62, 212, 26);
}

QRect sliderRect(int id) {
    // Any id other than kSpeakerSlider gets the microphone's x.
    return QRect(id == kSpeakerSlider ? 46 : 170, kSliderY, 84, 24);
}

qreal fitScale(QSize handset, QRect available) {
    // Room for a panel or a title bar's worth of margin above and below.
    constexpr int kMargin = 16;
    // An empty size on either side leaves the handset at its own size.
    if (handset.isEmpty() || available.isEmpty()) return 1.0;
    qreal tall = qreal(available.height() - kMargin) / handset.height();
    qreal wide = qreal(available.width() - kMargin) / handset.width();
    // Capped at 1, so the handset is never drawn larger than its own size.
    qreal fit = std::min({1.0, tall, wide});
    // In steps of 1/20, so that the skin's lines land on whole pixels as often as they can.
    return std::max(0.5, std::floor(fit * 20) / 20);
}

QRect scaled(const QRect& place, qreal scale) {
    // At scale 1 the place comes back unchanged, with no rounding.
    if (scale == 1.0) return place;
    return QRect(scaled(place.x(), scale), scaled(place.y(), scale), scaled(place.width(), scale),
                 scaled(place.height(), scale));
}

int scaled(int length, qreal scale) {
    // Rounded to the nearest pixel: 45 at 0.85 is 38.25, which gives 38.
    return qRound(length * scale);
}

QRect dndRect() {
    return QRect(198, 146, 40, 17);
}

QRect inCallKeyRect(int index) {
    // Four keys in the width of the shortcut row (three keys of 72, 10 apart).
    constexpr int kWidth = 53;
    constexpr int kStep = 61;
    // Index 3 starts at 18 + 3 * 61 = 201 and ends at 254, the right edge of the third shortcut
    // key (182 + 72).
    return QRect(kLeft + index * kStep, 238, kWidth, 38);
}

QString toolTip(int id) {
    // A linear search; an id not in keys() gives an empty tip.
    for (const KeyPlace& key : keys())
        if (key.id == id) return QString::fromLatin1(key.tip);
    return {};
}

QString displayDescription(int id) {
    // Texts without a reader description, such as the labels, give an empty string.
    switch (id) {
        case kStatus:
            return QStringLiteral("Status");
        case kParty:
            return QStringLiteral("On the line");
        case kBalance:
            return QStringLiteral("Balance");
        case kDuration:
            return QStringLiteral("Call duration");
        case kRate:
            return QStringLiteral("Rate");
        case kTalkTime:
            return QStringLiteral("Maximum talk time");
        default:
            return {};
    }
}

QString accessibleName(int id) {
    for (const KeyPlace& key : keys())
        if (key.id == id) return QString::fromLatin1(key.name);
    return {};
}

}  // namespace talvo::handset
