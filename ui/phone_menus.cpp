/*
 * Builds the two menus that report a chosen command: the tray icon's menu and the MENU key's
 * styled popup. Each table entry becomes one action whose triggered signal emits commandChosen
 * with the entry's id and a flag naming its menu, true for the tray and false for the popup. What
 * a command does is left to whoever receives that signal.
 */
#include "ui/phone_menus.h"

#include <utility>

#include "ui/phone_commands.h"

namespace talvo {
namespace {

using Item = std::pair<const char*, int>;

constexpr Item kTrayItems[] = {
    {"Open TALVO PHONE", command::kOpen},
    {"Pin Setting", command::kPinSetting},
    {"Audio Setting", command::kAudioSetting},
    {"Phone Book", command::kPhoneBook},
    {"Call Log", command::kCallLog},
    {"Send SMS", command::kSendSms},
    {"SMS Log", command::kSmsLog},
    {"Top Up", command::kTopUp},
    {"About TALVO PHONE", command::kAbout},
    {"Exit", command::kExit},
};

// Several ids appear in both tables, so the same command can arrive from either menu; only the
// fromTray flag tells the two apart.
constexpr Item kKeyItems[] = {
    {"&Audio Setting", command::kAudioSetting},
    {"Send SMS", command::kSendSms},
    {"SMS Log", command::kSmsLog},
    {"Mobile TopUP", command::kTopUp},
    {"&About", command::kAbout},
    {"&Exit", command::kExit},
};

// The handset's own popup: dark, rounded, in the skin's colours.
QString keyMenuStyle() {
    // Every rule is scoped to the object name fpmMenuClass, so it reaches only a menu given that
    // name, as the constructor does for the popup.
    return QStringLiteral(R"(
QMenu#fpmMenuClass {
    background: #23272e; border: 1px solid #5d6571; border-radius: 8px; padding: 6px 0;
    color: #e8edf2; font-size: 13px;
}
QMenu#fpmMenuClass::item { padding: 7px 28px 7px 18px; background: transparent; }
QMenu#fpmMenuClass::item:selected { background: #2aa9c8; color: #ffffff; }
QMenu#fpmMenuClass::separator { height: 1px; background: #3c424c; margin: 3px 10px; }
)");
}

}  // namespace

PhoneMenus::PhoneMenus(QWidget* owner)
    : QObject(owner), tray_(new QMenu(owner)), key_(new QMenu(owner)) {
    for (const auto& [text, id] : kTrayItems) {
        QAction* action = tray_->addAction(QString::fromLatin1(text));
        // The init-capture copies the id into each lambda, so every action keeps its own command
        // after the loop has moved on.
        connect(action, &QAction::triggered, this,
                [this, id = id] { emit commandChosen(id, true); });
    }
    // The object name is what the style sheet's selectors match; the translucent, frameless window
    // lets the rounded border show without square corners behind it.
    key_->setObjectName(QStringLiteral("fpmMenuClass"));
    key_->setAttribute(Qt::WA_TranslucentBackground);
    key_->setWindowFlags(key_->windowFlags() | Qt::FramelessWindowHint);
    key_->setStyleSheet(keyMenuStyle());
    bool first = true;
    for (const auto& [text, id] : kKeyItems) {
        // Separators go only between items, never before the first: six items give five
        // separators.
        if (!first) key_->addSeparator();
        first = false;
        QAction* action = key_->addAction(QString::fromLatin1(text));
        connect(action, &QAction::triggered, this,
                [this, id = id] { emit commandChosen(id, false); });
    }
}

}  // namespace talvo
