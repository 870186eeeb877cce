#include "ui/handset_layout.h"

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
    static const std::vector<KeyPlace> places = {
        {kMinimize, "MINIMIZE", 162, 220, 221, 24, 12},
        {kPower, "POWER", 169, 170, 171, 220, 12},
        {kPin, "PIN", 1269, 1271, 1270, kLeft, 238},
        {kPhoneBook, "PHONE BOOK", 1272, 1274, 1273, 100, 238},
        {kCallLog, "CALL LOG", 1275, 1277, 1276, 182, 238},
        {kCall, "CALL", 138, 139, 140, kLeft, 286},
        {kMenu, "MENU", 1278, 1280, 1279, 110, 286},
        {kCallEnd, "CALL END", 150, 151, 152, 170, 286},
        {kSpeakerKey, "SPK", 1111, 1142, 1141, kLeft, kSliderY},
        {kMicKey, "MIC", 1112, 1145, 1144, 142, kSliderY},
    };
    return places;
}

const std::vector<TextPlace>& texts() {
    static const std::vector<TextPlace> places = {
        {kStatus, "Initializing......", QRect(kLabelX, 94, 208, 20), true, 14, true},
        {1265, "Balance:", QRect(kLabelX, 119, 80, 18), true, 12, false},
        {kBalance, "--- $", QRect(kValueX, 119, 128, 18), true, 13, true},
        {1266, "Duration:", QRect(kLabelX, 141, 80, 18), true, 12, false},
        {kDuration, "00:00", QRect(kValueX, 141, 128, 18), true, 13, true},
        {1267, "Rate:", QRect(kLabelX, 141, 80, 18), false, 12, false},
        {kRate, "0.0", QRect(kValueX, 141, 128, 18), false, 13, true},
        {1268, "Max. TalkTime:", QRect(kLabelX, 141, 80, 18), false, 12, false},
        {kTalkTime, "00:00", QRect(kValueX, 141, 128, 18), false, 13, true},
    };
    return places;
}

QRect keypadKeyRect(int index) {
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
    return QRect(id == kSpeakerSlider ? 46 : 170, kSliderY, 84, 24);
}

}  // namespace talvo::handset
