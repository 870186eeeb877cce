#pragma once

#include <QRect>
#include <QString>
#include <vector>

namespace talvo::handset {

// Control identifiers of the handset window.
inline constexpr int kDialBox = 1000;
inline constexpr int kStatus = 1025;
inline constexpr int kBalance = 1031;
inline constexpr int kDuration = 1006;
inline constexpr int kRate = 1098;
inline constexpr int kTalkTime = 1099;
inline constexpr int kCall = 1004;
inline constexpr int kCallEnd = 1005;
inline constexpr int kMenu = 1007;
inline constexpr int kPin = 1262;
inline constexpr int kPhoneBook = 1263;
inline constexpr int kCallLog = 1264;
inline constexpr int kPower = 1021;
inline constexpr int kMinimize = 1009;
inline constexpr int kSpeakerKey = 1113;
inline constexpr int kMicKey = 1114;
inline constexpr int kSpeakerSlider = 1028;
inline constexpr int kMicSlider = 1030;
// Who is on the line (and who a missed call was), under the status line.
inline constexpr int kParty = 1297;

// The skin of the window itself.
inline constexpr int kBackground = 137;

// A skinned key: identifier, caption, images (normal, pressed, highlighted), top-left corner,
// its tool tip (what it does, as its face shows an icon or a short word), and the name a
// screen reader says for it.
struct KeyPlace {
    int id;
    const char* caption;
    int normal, pressed, highlighted;
    int x, y;
    const char* tip;
    const char* name;
};

// A text on the display: identifier, first text, place, whether it is shown, pixel size.
struct TextPlace {
    int id;
    const char* text;
    QRect rect;
    bool shown;
    int pixelSize;
    bool bold;
};

// Every key but the keypad's twelve, which keypad_keys.h places.
const std::vector<KeyPlace>& keys();
const std::vector<TextPlace>& texts();
QRect keypadKeyRect(int index);  // 0..11, in keypad order
QRect dialBoxRect();
QRect bannerRect();
QRect sliderRect(int id);  // kSpeakerSlider or kMicSlider
QRect dndRect();           // the Do Not Disturb mark, at the end of the duration line
// The place of the in-call key `index` (0..3, left to right) in the shortcut keys' row.
QRect inCallKeyRect(int index);
// The tool tip of a key of keys(); empty for any other.
QString toolTip(int id);
// The name a screen reader says for a key of keys(); empty for any other.
QString accessibleName(int id);
// What a text of the display is, for a screen reader ("Status", "Balance"...).
QString displayDescription(int id);

// The size the handset is drawn at on a screen whose free area is `available` (logical
// pixels): its own size where it fits, otherwise shrunk, whole, to fit (never below half).
qreal fitScale(QSize handset, QRect available);
// A place of the layout on a handset drawn `scale` times its size.
QRect scaled(const QRect& place, qreal scale);
int scaled(int length, qreal scale);

}  // namespace talvo::handset
