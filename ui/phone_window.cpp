/*
 * Builds and runs the handset window: at a scale fitted to the screen it lays out the skin, the
 * display labels, the editable dial box, the skinned keys and the volume sliders, and records each
 * control in controls_ under its handset id so control() and controlText() can find it. The
 * constructor's order matters: the widgets exist before CallKeys, VolumeSliders, the menus, the
 * tray icon and the in-call keys take them, and the signals and the Tab order are wired only once
 * all of these exist. initialise() is a later, separate step that fills in texts, recent numbers
 * and the tray icon and starts the engine. The phone book and call log windows are made on demand
 * by factories sharing one PhoneBookStore.
 */
#include "ui/phone_window.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSlider>

#include "engine/account_store.h"
#include "engine/phone_engine.h"
#include "ui/call_keys.h"
#include "ui/call_log_window.h"
#include "ui/dnd_switch.h"
#include "ui/handset_layout.h"
#include "ui/in_call_keys.h"
#include "ui/incoming_call_prompt.h"
#include "ui/keypad_keys.h"
#include "ui/phone_book_window.h"
#include "ui/phone_menus.h"
#include "ui/scrolling_banner.h"
#include "ui/skin_images.h"
#include "ui/skinned_button.h"
#include "ui/tray_icon.h"
#include "ui/volume_sliders.h"
#include "ui/window_drag.h"

namespace talvo {
namespace {

// The skin's image key is the background's handset id written as a decimal string; the size, the
// mask and the painting all look the skin up by it.
const QString kSkin = QString::number(handset::kBackground);

// The combo box's font size is scaled with the handset so the number keeps its place on a shrunken
// skin; the drop-down list's font stays at a fixed size.
QString dialBoxStyle(qreal scale) {
    return QStringLiteral(R"(
QComboBox {
    color: #ffffff; background: rgba(0, 0, 0, 70); border: 1px solid rgba(255, 255, 255, 50);
    border-radius: 8px; padding: 0 6px 0 10px; font-size: %1px; font-weight: bold;
    selection-background-color: #2aa9c8;
}
QComboBox:focus { border: 1px solid rgba(73, 210, 234, 160); }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox::down-arrow { image: url(:/skin/arrow-down.svg); width: 12px; height: 8px; }
QComboBox QAbstractItemView {
    color: #ffffff; background: #12314f; border: 1px solid #3f6f96; font-size: 15px;
    selection-background-color: #2aa9c8;
}
)")
        .arg(handset::scaled(20, scale));
}

QString sliderStyle() {
    return QStringLiteral(R"(
QSlider::groove:horizontal { height: 4px; background: #121418; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #2fc0dc; border-radius: 2px; }
QSlider::handle:horizontal {
    width: 14px; height: 14px; margin: -5px 0; border-radius: 7px; border: 1px solid #121418;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f6f8, stop:1 #b9c1cb);
}
)");
}

// What a screen reader says for a keypad key, and what the key does.
QString keypadKeyName(const KeypadKey& key) {
    // Only the first character is checked: star and hash are spoken as words, every other key by
    // its own text.
    if (key.text[0] == '*') return QStringLiteral("Star");
    if (key.text[0] == '#') return QStringLiteral("Hash");
    return QString::fromLatin1(key.text);
}

QString keypadKeyDescription(const KeypadKey& key) {
    return QStringLiteral("Adds %1 to the number; during a call the other side hears it")
        .arg(QLatin1String(key.text));
}

// The line edit's clear button, drawn light for the dark dial box and named for screen
// readers: a mouse alone can empty the number.
void showClearButton(QLineEdit& edit) {
    edit.setClearButtonEnabled(true);
    for (QAction* action : edit.findChildren<QAction*>()) {
        // Only the action the line edit creates for its clear button carries this object name; any
        // other action on the edit is skipped.
        if (action->objectName() != QLatin1String("_q_qlineeditclearaction")) continue;
        action->setIcon(QIcon(QPixmap::fromImage(SkinImages::image(QStringLiteral("clear"), 2.0))));
        action->setText(QStringLiteral("Clear the number"));
        action->setToolTip(action->text());
    }
}

// Platforms that draw no windows of their own (offscreen, minimal) have neither window shapes
// nor a screen a person looks at.
bool platformHasWindows() {
    QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

PhoneWindow::PhoneWindow(const Deployment& deployment, RecordFiles files, MediaControls media,
                         QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      files_(files),
      media_(media),
      engine_(std::make_unique<PhoneEngine>(deployment, files, *this)),
      dialed_(files) {
    setWindowTitle(QStringLiteral("TALVO PHONE"));
    setWindowIcon(SkinImages::appIcon());
    // A call's record that its log cannot take is said, not lost without a word.
    engine_->callLog().setProblemReport(
        [this](const std::string& text) { showMessage(text, "File Error"); });
    // scale_ keeps its 1.0 when the window has no screen or the platform draws no windows, so such
    // runs lay out at the skin's own size.
    if (QScreen* shown = screen(); shown && platformHasWindows())
        scale_ = handset::fitScale(SkinImages::size(kSkin), shown->availableGeometry());
    buildSkin();
    buildDisplay();
    buildDialBox();
    buildKeys();
    buildSliders();
    // CallKeys and VolumeSliders take the dial box and both sliders by reference, so they are made
    // only after buildDialBox and buildSliders.
    callKeys_ = new CallKeys(*engine_, *dialBox_, dialed_, media_.tones, media_.dtmf, this);
    volumes_ =
        new VolumeSliders(*engine_, media_.volume, files_, *speakerSlider_, *micSlider_, this);
    menus_ = new PhoneMenus(this);
    tray_ = new TrayIcon(*this, menus_->trayMenu(), this);
    incoming_ = new IncomingCallPrompt(*engine_, *this, this);
    // control() returns null for an id not yet in controls_, so the three shortcut keys handed
    // over here must already exist from buildKeys.
    inCallKeys_ = new InCallKeys(
        this, scale_,
        {control(handset::kPin), control(handset::kPhoneBook), control(handset::kCallLog)});
    // connectKeys looks up keys with controls_.at, which throws for a missing id, and connects
    // menus_, inCallKeys_ and dnd_, so it must follow every build step and every object made
    // above.
    connectKeys();
    setKeyboardOrder();
    auto dial = [this](const QString& number) { callNumber(number); };
    // One phone book for both windows: its lock keeps their changes apart.
    auto phoneBook = std::make_shared<PhoneBookStore>(files_);
    // Both factories capture the same shared pointer, so the store lives as long as this window or
    // any phone book or call log window still holding it.
    modeless_.setFactory(ModelessKind::PhoneBook, [this, phoneBook, dial] {
        auto* window = new PhoneBookWindow(phoneBook, dial);
        // Both links lead to composeSmsTo: "Send SMS" passes its list of mobile numbers, and a
        // single pick is wrapped in a one-item list.
        window->setSmsLinks({[this](const QStringList& numbers) { composeSmsTo(numbers); },
                             [this](const QString& number) { composeSmsTo({number}); }});
        return window;
    });
    modeless_.setFactory(ModelessKind::CallLog, [this, phoneBook, dial] {
        return new CallLogWindow(engine_->callLog(), phoneBook, dial);
    });
    setUpServiceWindows();
    connect(tray_, &TrayIcon::missedCallNotificationClicked, this, [this] {
        raiseFromTray();
        openModeless(ModelessKind::CallLog);
    });
    new WindowDrag(this);
    // Ends the event loop with the given code by default; setProcessEnd can swap in another
    // ending.
    processEnd_ = [](int code) { QCoreApplication::exit(code); };
    // However the event loop ends, the exit steps run once.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // When an exit is already under way exiting_ is set and the steps are not repeated;
        // otherwise they run here without removing the tray icon first.
        if (!exiting_) finishRunning(false);
    });
    writeFirstRunRecordIfMissing(files_, deployment);
}

PhoneWindow::~PhoneWindow() {
    // Stopped in the body, the engine halts while every member and child widget still exists; the
    // unique_ptr itself is destroyed only after this body returns.
    engine_->stop();
}

void PhoneWindow::buildSkin() {
    // The skin decides the window's size and shape; the colour key is cut out. With a
    // compositor the edges blend, without one the shape clips.
    setAttribute(Qt::WA_TranslucentBackground);
    // The skin's size times the scale: for instance a 300 by 600 skin at 0.8 gives a 240 by 480
    // window.
    setFixedSize((QSizeF(SkinImages::size(kSkin)) * scale_).toSize());
    if (platformHasWindows()) setMask(SkinImages::keyedShape(kSkin, scale_));
}

void PhoneWindow::buildDisplay() {
    banner_ = new ScrollingBanner(this);
    banner_->setGeometry(place(handset::bannerRect()));
    banner_->setScale(scale_);
    // Each text place becomes a label named "c" followed by its id, sized and weighted from its
    // own pixel size and bold flag.
    for (const handset::TextPlace& text : handset::texts()) {
        auto* label = new QLabel(QString::fromLatin1(text.text), this);
        label->setObjectName(QStringLiteral("c%1").arg(text.id));
        label->setGeometry(place(text.rect));
        // Engine text is shown as plain text, never read as rich text markup.
        label->setTextFormat(Qt::PlainText);
        // Who is on the line stands out from the state above it.
        QString colour =
            text.id == handset::kParty ? QStringLiteral("#9fe6f5") : QStringLiteral("#ffffff");
        label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent; font-size: %2px; %3")
                .arg(colour)
                .arg(handset::scaled(text.pixelSize, scale_))
                .arg(text.bold ? QStringLiteral("font-weight: bold;") : QString()));
        label->setVisible(text.shown);
        label->setAccessibleDescription(handset::displayDescription(text.id));
        controls_[text.id] = label;
    }
    // The party line starts hidden whatever its text place says; showParty decides later when it
    // appears.
    controls_[handset::kParty]->hide();
    dnd_ = new DndSwitch(this);
    dnd_->setGeometry(place(handset::dndRect()));
}

void PhoneWindow::buildDialBox() {
    dialBox_ = new QComboBox(this);
    dialBox_->setObjectName(QStringLiteral("c%1").arg(handset::kDialBox));
    dialBox_->setEditable(true);
    // Numbers typed in are not added to the list by the combo box itself.
    dialBox_->setInsertPolicy(QComboBox::NoInsert);
    dialBox_->setCompleter(nullptr);  // a number is dialled as typed, never completed
    dialBox_->setMaxVisibleItems(10);
    dialBox_->setGeometry(place(handset::dialBoxRect()));
    dialBox_->setStyleSheet(dialBoxStyle(scale_));
    dialBox_->lineEdit()->setPlaceholderText(QStringLiteral("Enter number"));
    // The edit stops taking characters at kDialedNumberMax, so a dialled number never grows past
    // that length.
    dialBox_->lineEdit()->setMaxLength(static_cast<int>(kDialedNumberMax));
    dialBox_->setAccessibleName(QStringLiteral("Number to dial"));
    dialBox_->setAccessibleDescription(
        QStringLiteral("The number to call: type it or use the keypad; the list holds the "
                       "numbers dialled last"));
    // The inner line edit gets the same name, so a screen reader names the field whether focus
    // lands on the box or on its edit.
    dialBox_->lineEdit()->setAccessibleName(dialBox_->accessibleName());
    showClearButton(*dialBox_->lineEdit());
    controls_[handset::kDialBox] = dialBox_;
}

void PhoneWindow::buildKeys() {
    auto addKey = [this](int id, const char* caption, int normal, int pressed, int highlighted,
                         QPoint at) {
        auto* key = new SkinnedButton(id, QString::fromLatin1(caption), this);
        key->setScale(scale_);
        key->setImages(normal, pressed, highlighted);
        // Only the position is scaled here: the rect is given no size, so place() serves just for
        // its scaled top-left corner.
        key->move(place(QRect(at, QSize())).topLeft());
        // Tab reaches every key; a click leaves the focus in the dial box, where typing goes.
        key->setFocusPolicy(Qt::TabFocus);
        controls_[id] = key;
        return key;
    };
    // Inside this loop `place` names the key's layout entry and hides the member function; addKey,
    // defined outside the loop, still calls the member.
    for (const handset::KeyPlace& place : handset::keys()) {
        SkinnedButton* key = addKey(place.id, place.caption, place.normal, place.pressed,
                                    place.highlighted, QPoint(place.x, place.y));
        key->setToolTip(handset::toolTip(place.id));
        key->setAccessibleName(handset::accessibleName(place.id));
        key->setAccessibleDescription(key->toolTip());
    }
    // The two marks beside the sliders do nothing of their own: they only name the sliders.
    for (int mark : {handset::kSpeakerKey, handset::kMicKey})
        controls_.at(mark)->setFocusPolicy(Qt::NoFocus);
    for (std::size_t i = 0; i < kKeypadKeys.size(); ++i) {
        const KeypadKey& pad = kKeypadKeys[i];
        // A keypad key's position comes from its index in kKeypadKeys, so the table's order is the
        // order on the pad.
        SkinnedButton* key = addKey(pad.id, pad.text, pad.normal, pad.pressed, pad.highlighted,
                                    handset::keypadKeyRect(static_cast<int>(i)).topLeft());
        key->setAccessibleName(keypadKeyName(pad));
        key->setAccessibleDescription(keypadKeyDescription(pad));
    }
}

void PhoneWindow::buildSliders() {
    auto make = [this](int id) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("c%1").arg(id));
        slider->setGeometry(place(handset::sliderRect(id)));
        slider->setStyleSheet(sliderStyle());
        // The arrow keys step it once Tab has reached it.
        slider->setFocusPolicy(Qt::TabFocus);
        bool speaker = id == handset::kSpeakerSlider;
        slider->setAccessibleName(speaker ? QStringLiteral("Speaker volume")
                                          : QStringLiteral("Microphone volume"));
        slider->setAccessibleDescription(
            speaker ? QStringLiteral("How loud the other side sounds, 0 to 100")
                    : QStringLiteral("How loud your microphone goes out, 0 to 100"));
        slider->setToolTip(slider->accessibleName());
        controls_[id] = slider;
        return slider;
    };
    speakerSlider_ = make(handset::kSpeakerSlider);
    micSlider_ = make(handset::kMicSlider);
}

void PhoneWindow::connectKeys() {
    auto onClick = [this](int id, auto handler) {
        // The cast takes every id passed here to be a SkinnedButton; a generic handler lets each
        // key connect its own lambda type.
        connect(static_cast<SkinnedButton*>(controls_.at(id)), &QAbstractButton::clicked, this,
                handler);
    };
    for (const KeypadKey& pad : kKeypadKeys)
        onClick(pad.id, [this, &pad] { callKeys_->pressKey(pad); });
    onClick(handset::kCall, [this] { callKeys_->call(); });
    onClick(handset::kCallEnd, [this] { callKeys_->callEnd(); });
    onClick(handset::kMenu, [this] {
        // The popup opens at a scaled offset from the MENU key's top-left corner, mapped to screen
        // coordinates.
        menus_->keyMenu().popup(
            control(handset::kMenu)
                ->mapToGlobal(QPoint(handset::scaled(35, scale_), handset::scaled(20, scale_))));
    });
    onClick(handset::kPin, [this] { editAccount(); });
    onClick(handset::kPhoneBook, [this] { openModeless(ModelessKind::PhoneBook); });
    onClick(handset::kCallLog, [this] { openModeless(ModelessKind::CallLog); });
    onClick(handset::kPower, [this] { exitPhone(); });
    onClick(handset::kMinimize, [this] { showMinimized(); });
    // commandChosen's command and tray flag pass straight on to runCommand's two parameters.
    connect(menus_, &PhoneMenus::commandChosen, this, &PhoneWindow::runCommand);
    connect(inCallKeys_, &InCallKeys::holdPressed, this, &PhoneWindow::toggleHold);
    connect(inCallKeys_, &InCallKeys::transferPressed, this, &PhoneWindow::openTransfer);
    connect(inCallKeys_, &InCallKeys::conferencePressed, this, &PhoneWindow::conferenceKey);
    connect(inCallKeys_, &InCallKeys::mutePressed, this, &PhoneWindow::toggleMute);
    connect(dnd_, &QAbstractButton::toggled, this, &PhoneWindow::setDoNotDisturb);
}

void PhoneWindow::setKeyboardOrder() {
    // Tab goes as the eye does: the dial box, the call keys, the keypad, the row under the
    // display (the shortcut keys, or a call's own keys), the menu, the display's switch, the
    // sliders, then the window's corner keys.
    std::vector<QWidget*> order = {dialBox_, control(handset::kCall), control(handset::kCallEnd)};
    for (const KeypadKey& pad : kKeypadKeys) order.push_back(control(pad.id));
    for (int id : {handset::kPin, handset::kPhoneBook, handset::kCallLog})
        order.push_back(control(id));
    for (SkinnedButton* key : inCallKeys_->keys()) order.push_back(key);
    for (int id : {handset::kMenu}) order.push_back(control(id));
    order.push_back(dnd_);
    for (int id :
         {handset::kSpeakerSlider, handset::kMicSlider, handset::kMinimize, handset::kPower})
        order.push_back(control(id));
    // Chains neighbours pairwise: n widgets take n minus one setTabOrder calls, and the first
    // widget leads the order.
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void PhoneWindow::initialise(bool startEngine) {
    // The start-up text is set only when the status control is a label.
    if (auto* status = qobject_cast<QLabel*>(control(handset::kStatus)))
        status->setText(QStringLiteral("Initializing....."));
    callKeys_->loadRecentNumbers();
    volumes_->start();
    tray_->add();
    if (startEngine) engine_->start();
    // Focus goes to the dial box so that typing goes straight into the number.
    dialBox_->setFocus();
}

QWidget* PhoneWindow::control(int id) const {
    auto found = controls_.find(id);
    // An unknown id gives null, where controls_.at would throw.
    return found == controls_.end() ? nullptr : found->second;
}

QString PhoneWindow::controlText(int id) const {
    if (auto* label = qobject_cast<QLabel*>(control(id))) return label->text();
    // The dial box gives its current, possibly typed, text; any other control that is not a label
    // gives an empty string.
    if (id == handset::kDialBox) return dialBox_->currentText();
    return {};
}

void PhoneWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The skin is asked for at the device pixel ratio times the handset scale and drawn over the
    // whole window.
    painter.drawImage(QRectF(rect()), SkinImages::keyedImage(kSkin, devicePixelRatioF() * scale_));
}

void PhoneWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is CALL, but on a key the keyboard has reached it presses that key.
            if (auto* key = qobject_cast<QAbstractButton*>(focusWidget()); key && key->isVisible())
                key->click();
            else
                callKeys_->call();
            break;
        case Qt::Key_Escape:
            // Escape is accepted here and never reaches QWidget's own handling.
            break;  // the handset does not close on Escape
        default:
            // Returns without accepting, leaving every other key to the base class.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace talvo
